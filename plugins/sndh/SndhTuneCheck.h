// Whether a file's bytes are an SNDH tune the plug-in can place in memory, and why not: the one
// check the loader makes, which the hosts also ask when they tell the user why a file was refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace sndh {

// Why the bytes are no tune that fits.
enum class TuneRefusal {
    None,
    Empty,
    PackedDataDamaged,
    UnpacksTooLarge, // the ICE! header announces Length bytes, at least the limit
    TooShort,        // the init or play entry's instruction is not all inside the tune's Length bytes
    EntryOutside,    // the init or play entry leads outside the tune's Length bytes
};

struct TuneCheck {
    TuneRefusal Refusal = TuneRefusal::None;
    uint64_t Length = 0; // the tune's length, unpacked
    bool Packed = false;
};

// Unpacks or copies the file's bytes to destination, which has room for limit - 1 bytes, and
// checks the tune's entries: the tune's length, or why it is refused.
TuneCheck PlaceTune(std::span<const uint8_t> file, uint8_t* destination, uint32_t limit);

// The same check for the file at path, a tune of fewer than limit bytes (packed and unpacked),
// for telling the user why a tune was refused; a file that cannot be read gives None.
TuneCheck CheckTuneFile(const std::string& path, uint32_t limit);

} // namespace sndh
