// Starting a TSD tune on the machine: the file at 0x40000 with our PLAYER routine at 0x10000,
// the init run for a subtune, and the DMA mixer handed the routine's Timer A handler.
#pragma once

#include <cstdint>
#include <span>
#include <string>

class DmaMixer;
class EmuMachine;

namespace tsd {

constexpr uint32_t LoadAddress = 0x10000;
constexpr uint32_t DataAddress = 0x40000;
constexpr uint32_t FileLimit = 0xC0000; // a file must be shorter
constexpr uint32_t HeaderBytes = 64;    // title and composer, 32 bytes each

struct HeaderTexts {
    std::string Title;
    std::string Composer;
};

// The texts of the 64 header bytes (file order), each up to its NUL. A title without one runs on
// into the composer field; nothing is read past the header.
HeaderTexts ReadHeaderTexts(EmuMachine& machine, const uint8_t* header);

// A tune starts on a clean machine: RAM and the YM, MFP and DMA registers cleared, and no DMA
// sound frame under way (an empty one at the start of RAM until the routine starts one).
void ClearMachine(EmuMachine& machine);

// With the file's fileLength bytes (file order) at DataAddress of a cleared machine: places the
// routine, prepares memory, runs the init with A0 = the file and
// D0 = subtune, and resets the mixer with the Timer A handler the init installed. Returns
// PluginSuccess, PluginTagMissing (no "MS30" at offset 64: the tune starts all the same) or
// PluginInitFailed (no routine, or its init did not return in time).
int32_t StartTune(EmuMachine& machine, uint32_t fileLength, std::span<const uint8_t> routine, int32_t subtune,
                  DmaMixer& mixer);

} // namespace tsd
