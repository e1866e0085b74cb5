// The tags of an SNDH header that the header editor does not write itself (the hardware flags,
// the frame counts, subtune names and whatever later headers carry), read so that a rewritten
// header can carry them on unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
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

    bool operator==(const OtherTag&) const = default;
};

struct OtherTags {
    int32_t Count = 1;          // the subtunes the tables were read for
    std::vector<OtherTag> Tags; // in the order of the header
    // The header from the first tag that could not be delimited up to its end, kept as a whole,
    // whether it started at an odd offset, and where.
    std::vector<uint8_t> Rest;
    bool RestOdd = false;
    size_t RestAt = 0;
    std::vector<uint32_t> Frames; // the "FRMS" counts of subtunes 1 to Count; empty without the tag
    // The default subtune of a tag spelt "#!" when the header has none spelt "!#" (0 otherwise). The
    // editor writes the default subtune itself, as "!#".
    int32_t DefaultSubtune = 0;
};

// Reads the tags of the header in tune from behind "SNDH" (offset 16) to end (the offset of
// "HDNS", or the end of an old header without it); count: the subtunes the header counts. A tag
// the editor does not know is delimited as a text tag (its name, a text of printable characters
// and a NUL) where it has that form.
OtherTags ReadOtherTags(std::span<const uint8_t> tune, size_t end, int32_t count);

// The kept tags for a header of count subtunes: every "FRMS" holds frames[1] to frames[count]
// (0 beyond frames), the tables of the other per-subtune tags get count entries (a new subtune's
// entry points to an empty text). Frames holds the new frame counts.
OtherTags TagsFor(const OtherTags& tags, int32_t count, std::span<const uint32_t> frames);

// The tags as they are placed at an even offset of a header: each as it is, the tags with word
// data at even offsets, the rest at its old parity.
std::vector<uint8_t> OtherTagBytes(const OtherTags& tags);

// OtherTagBytes of TagsFor.
std::vector<uint8_t> OtherTagBytes(const OtherTags& tags, int32_t count, std::span<const uint32_t> frames);

// The first place in bytes where the player's header reading would take a tag that the editor
// writes itself (a text, count, default subtune, timer, "TIME" or "HDNS"), as the tag's name; empty
// when there is none.
std::string WrittenTagIn(std::span<const uint8_t> bytes);

// The name a kept tag goes by in messages: its first four bytes where they can be a tag's name
// (letters, digits, '!', '#'); else empty.
std::string TagName(std::span<const uint8_t> bytes);

} // namespace sndh
