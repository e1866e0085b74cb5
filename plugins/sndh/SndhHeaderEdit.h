// The work behind the SNDH header editor, apart from its dialog: reading a tune for editing,
// building the tune with a new header, packing it on the machine and replacing the file.
#pragma once

#include "plugins/sndh/SndhHeaderParser.h"
#include "plugins/sndh/SndhOtherTags.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

class EmuMachine;

namespace sndh {

constexpr uint32_t IcePackResourceId = 5020;
// Emulated time the packer may take.
constexpr uint32_t PackBudgetMilliseconds = 600000;
// Where the packer runs in the second machine: its code, its output, the data it packs.
constexpr uint32_t PackRoutineAddress = 0x2000;
constexpr uint32_t PackOutputAddress = 0x40000;
constexpr uint32_t PackSourceAddress = 0x80000;

// Where the player looks for the end of a header: "HDNS" starts at one of the offsets 0 to this.
constexpr size_t HeaderEndWindow = 512;

// A tune file as the editor holds it: the unpacked bytes, its header as read, and the header's
// tags that the editor does not write. A subtune's play time that the header gives only as
// frames ("FRMS") is in Header.SubtuneTimes, in seconds at the tune's replay rate.
struct EditableTune {
    std::vector<uint8_t> Bytes;
    SndhHeader Header;
    SndhHeaderLayout Layout;
    OtherTags Others;
    // Behind "HDNS" where a header has it only beyond the window the player looks in, before the
    // code: the header's real end, which neither the player nor the editor reads up to. 0: none.
    size_t HiddenEnd = 0;
    // The file's bytes as they were read (packed where it is): a save writes only over a file that
    // still holds them. None for a tune not read from a file, or whose file may be written over.
    std::optional<std::vector<uint8_t>> AsRead;
};

// Reads and unpacks the file. PluginSuccess; PluginFileNotFound when it cannot be read;
// PluginFileTooLarge when it or its unpacked contents are 0x80000 bytes or more (or damaged);
// PluginTagMissing when "SNDH" is not at offset 12.
int32_t ReadEditableTune(const std::string& path, EditableTune& tune);

// The same for a tune's unpacked bytes; path names the file for the title and composer that a
// header without them takes from it.
int32_t ReadEditableTune(std::vector<uint8_t> bytes, const std::string& path, EditableTune& tune);

// The replay ticks per second that frame counts are given in for a timer ('A'-'D', 'V' for VBL)
// and its frequency: the frequency, 50 or 60 for VBL, and 50 where it cannot be used.
uint32_t FramesPerSecond(char timer, int32_t frequency);

// The play time in whole seconds (rounded) of a frame count at rate ticks per second.
uint16_t SecondsOfFrames(uint32_t frames, uint32_t rate);

// The header's values as the user leaves them. Texts are ANSI.
struct SndhHeaderFields {
    std::string Title, Composer, Ripper, Converter, Year;
    int32_t Count = 1;                                         // 1-99
    int32_t DefaultSubtune = 0;                                // 1-based; 0: none chosen
    char Timer = 'V';                                          // 'A'-'D', 'V' for VBL, 0 for no timer tag
    int32_t Frequency = 50;                                    // the timer's frequency; for VBL 50 or 60
    std::array<uint16_t, SndhHeader::MaxSubtunes + 1> Times{}; // seconds per subtune 1-99
};

// The header from "SNDH" to "HDNS", texts in the Atari ST character set, with otherTags (placed
// at an even offset) before "HDNS". It starts at offset 12 of the file.
std::vector<uint8_t> HeaderBytes(const SndhHeaderFields& fields, std::span<const uint8_t> otherTags = {});

struct RebuiltTune {
    std::vector<uint8_t> File; // empty when Error says why the tune cannot be rebuilt
    std::string Error;
    size_t HeaderLength = 0; // where the old tune's code follows in the new file
    // What File leaves out of the old header for the fields to fit, for the user to agree to
    // before it is written; empty when it keeps everything.
    std::string LeftOut;
};

// The tune with the new header (with otherTags) in place of its first oldHeaderLength bytes, the
// rest of it behind as it was, and the entry branches moved with the code. Refused where the
// player would read the new header otherwise than fields give it (a header that ends beyond the
// window, a text it reads otherwise, a default subtune beyond the count, moved entry branches that
// spell a tag it would read in place of the header's, ...).
RebuiltTune RebuildTune(std::span<const uint8_t> old, size_t oldHeaderLength, const SndhHeaderFields& fields,
                        std::span<const uint8_t> otherTags = {});

// The tune with the header as fields give it and its other tags kept, or refused with the tags
// that cannot be kept and why. A tune whose entry branches spell a tag that the player reads in
// place of the header's is refused, edited or not. A text left as the tune gave it is written as
// the header held it. A subtune's frame count is kept where it gives the subtune's play time at
// the replay rate of fields, else it follows the time. Where the header does not fit the window
// with the frame counts, they are left out (the times give them to the second; LeftOut says so
// where that loses fractions of a second).
RebuiltTune RebuildTune(const EditableTune& tune, const SndhHeaderFields& fields);

// Packs file with the ICEPACK routine in the second machine and checks that the result
// unpacks to the same bytes. The packed block, or empty when the routine is missing, fails,
// or its result does not fit or check out.
std::vector<uint8_t> PackOnMachine(EmuMachine& machine, std::span<const uint8_t> routine,
                                   std::span<const uint8_t> file);

using Packer = std::function<std::vector<uint8_t>(std::span<const uint8_t> file)>;

enum class SaveOutcome {
    Saved,
    Refused,    // the new tune cannot be built; nothing was written
    NotWritten, // the file could not be replaced; it is as it was
    Damaged,    // the file could not be replaced, and holds part of the new tune
    NotAsRead,  // the file no longer holds the tune as it was read; it is left as it is
    Declined,   // the user did not agree to what the new tune leaves out; nothing was written
};
struct SaveResult {
    SaveOutcome Outcome = SaveOutcome::Saved;
    std::string Message; // for the user, unless saved
};

// Asks the user whether to save a tune that leaves out what the text says; true to save.
using Consent = std::function<bool(const std::string& text)>;

// Builds the new tune, asks agree where it leaves something out (without agree: declined), packs
// it with pack unless that is empty (falling back to the unpacked tune when packing fails) and
// replaces the file, where it still holds tune.AsRead.
SaveResult SaveEditedTune(const EditableTune& tune, const SndhHeaderFields& fields, const std::string& path,
                          const Packer& pack, const Consent& agree = {});

// Items for messages: "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items);

} // namespace sndh
