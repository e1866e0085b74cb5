// The machine's text operations, for plug-ins that reach them through the object.
#include "machine/AtariText.h"
#include "machine/EmuMachine.h"

std::string EmuMachine::AtariToAnsi(std::string_view text) {
    return atari_text::AtariToAnsi(text);
}

std::string EmuMachine::AnsiToAtari(std::string_view text) {
    return atari_text::AnsiToAtari(text);
}

const uint8_t* EmuMachine::FindTag(const char* tag, const uint8_t* data, uint32_t length) {
    return atari_text::FindTag(tag, data, length);
}
