// The tags of an SNDH header that the header editor does not write itself (the hardware flags,
// the frame counts, subtune names and whatever later headers carry), read so that a rewritten
// header can carry them on unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sndh {

struct OtherTag {
    enum class Form {
        Fixed,       // its bytes do not depend on the number of subtunes
        Frames,      // "FRMS": one big-endian long per subtune
        OffsetTable, // "!#SN", a "FLAG" per subtune: a word per subtune, each the distance from the
                     // tag to a NUL-terminated text behind the table
    };
    Form Kind = Form::Fixed;
    std::vector<uint8_t> Bytes; // from the tag's name to its end
};

struct OtherTags {
    int32_t Count = 1;          // the subtunes the tables were read for
    std::vector<OtherTag> Tags; // in the order of the header
    // The header from the first tag that could not be delimited up to its end, kept as a whole,
    // and whether it started at an odd offset.
    std::vector<uint8_t> Rest;
    bool RestOdd = false;
    std::vector<uint32_t> Frames; // the "FRMS" counts of subtunes 1 to Count; empty without the tag
    // The default subtune of a tag spelt "#!" when the header has none spelt "!#" (0 otherwise). The
    // editor writes the default subtune itself, as "!#".
    int32_t DefaultSubtune = 0;
};

// Reads the tags of the header in tune from behind "SNDH" (offset 16) to end (the offset of
// "HDNS", or the end of an old header without it); count: the subtunes the header counts.
OtherTags ReadOtherTags(std::span<const uint8_t> tune, size_t end, int32_t count);

// The kept tags, to be placed at an even offset of a header for count subtunes: each as it was,
// the tags with word data at even offsets, the rest at its old parity. "FRMS" holds frames[1] to
// frames[count]; the tables of the other per-subtune tags get count entries (a new subtune's
// entry points to an empty text).
std::vector<uint8_t> OtherTagBytes(const OtherTags& tags, int32_t count, std::span<const uint32_t> frames);

} // namespace sndh
