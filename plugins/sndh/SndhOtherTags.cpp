#include "plugins/sndh/SndhOtherTags.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace sndh {

namespace {

constexpr size_t FirstTag = 16; // behind "SNDH" at 12

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

bool IsNameByte(uint8_t c) {
    return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '!' || c == '#';
}

// A byte of a tag's text: printable in the Atari ST set, or a tab or line break.
bool IsTextByte(uint8_t c) {
    return c >= 0x20 || c == '\t' || c == '\r' || c == '\n';
}

// The tags whose values are tables: a text tag of that name with an empty text is no such tag.
bool IsTableName(std::span<const uint8_t> name) {
    for (const char* table : {"FRMS", "FLAG", "!#SN", "#!SN", "TIME"})
        if (std::memcmp(name.data(), table, 4) == 0) return true;
    return false;
}

// The tag the player's header reading would take at offset at of bytes, where the editor writes
// that tag itself; empty when there is none. Each has the form that the reading asks for.
std::string_view WrittenTagAt(std::span<const uint8_t> bytes, size_t at) {
    const auto is = [&](std::string_view tag) {
        return at + tag.size() <= bytes.size() && std::memcmp(bytes.data() + at, tag.data(), tag.size()) == 0;
    };
    const auto digit = [&](size_t offset) {
        return at + offset < bytes.size() && IsDigit(bytes[at + offset]);
    };
    for (std::string_view tag : {"TITL", "COMM", "RIPP", "CONV", "YEAR", "TIME", "HDNS", "!V50", "!V60"})
        if (is(tag)) return tag;
    if (is("##") && digit(2) && digit(3)) return "##";
    for (std::string_view tag : {"!#", "#!", "TA", "TB", "TC", "TD"})
        if (is(tag) && digit(2)) return tag;
    return {};
}

// What one tag at a position of the header is, and where it ends.
struct Match {
    enum class Kind { Written, Kept, Unknown };
    Kind What = Kind::Unknown;
    OtherTag::Form Form = OtherTag::Form::Fixed;
    size_t End = 0;
};

class HeaderWalk {
  public:
    HeaderWalk(std::span<const uint8_t> tune, size_t end, int32_t count)
        : Tune(tune), End(end), Count(count) {}

    // What the tag at is; a tag it does not know, or a table it cannot delimit, is taken as a
    // text tag where it has that form.
    Match At(size_t at) const {
        Match known = Known(at);
        // A tag the editor writes is left out whole, also where it runs into the header's end.
        if (known.What == Match::Kind::Written) known.End = std::min(known.End, End);
        if (known.What != Match::Kind::Unknown && known.End <= End) return known;
        if (!WrittenTagAt(Tune.first(End), at).empty()) return {};
        return TextTag(at);
    }

    uint32_t Long(size_t at) const {
        return uint32_t(Tune[at]) << 24 | uint32_t(Tune[at + 1]) << 16 | uint32_t(Tune[at + 2]) << 8 |
               Tune[at + 3];
    }

  private:
    Match Known(size_t at) const {
        if (Is(at, "TITL") || Is(at, "COMM") || Is(at, "RIPP") || Is(at, "CONV") || Is(at, "YEAR"))
            return Written(TextEnd(at + 4));
        if (Is(at, "TIME")) return Written(at + 4 + 2 * size_t(Count));
        if (Is(at, "FRMS")) return Kept(OtherTag::Form::Frames, at + 4 + 4 * size_t(Count));
        if (Is(at, "FLAG")) {
            // "FLAG~..." holds one set of flags for every subtune, else each has its own.
            if (at + 4 < End && Tune[at + 4] == '~') return Kept(OtherTag::Form::Fixed, TextEnd(at + 4));
            return Kept(OtherTag::Form::OffsetTable, TableEnd(at));
        }
        if (Is(at, "!#SN") || Is(at, "#!SN")) return Kept(OtherTag::Form::OffsetTable, TableEnd(at));
        // The two-letter tags the editor writes: their digits; a NUL behind them is padding. A
        // count of one digit is the editor's to replace too.
        if (Is(at, "##"))
            return DigitsAt(at + 2) >= 1 ? Written(at + 2 + std::min<size_t>(DigitsAt(at + 2), 2)) : Match{};
        // The default subtune is also described as "#!" followed by its digits.
        for (const char* tag : {"!#", "#!", "!V", "TA", "TB", "TC", "TD"}) {
            if (!Is(at, tag)) continue;
            const size_t digits = DigitsAt(at + 2);
            return digits > 0 ? Written(at + 2 + digits) : Match{};
        }
        return {};
    }

    // A name of four bytes, a text of printable characters and its NUL.
    Match TextTag(size_t at) const {
        if (at + 4 >= End) return {};
        const std::span<const uint8_t> name = Tune.subspan(at, 4);
        if (!std::all_of(name.begin(), name.end(), IsNameByte)) return {};
        size_t nul = at + 4;
        while (nul < End && Tune[nul] != 0) {
            if (!IsTextByte(Tune[nul])) return {};
            ++nul;
        }
        if (nul >= End || (nul == at + 4 && IsTableName(name))) return {};
        return {Match::Kind::Kept, OtherTag::Form::Fixed, nul + 1};
    }

    bool Is(size_t at, std::string_view tag) const {
        return at + tag.size() <= End && std::memcmp(Tune.data() + at, tag.data(), tag.size()) == 0;
    }

    size_t DigitsAt(size_t at) const {
        size_t n = 0;
        while (at + n < End && IsDigit(Tune[at + n])) ++n;
        return n;
    }

    // Behind the NUL of the text at offset, or nothing when the header ends first.
    std::optional<size_t> TextEnd(size_t at) const {
        if (at >= End) return {};
        const void* nul = std::memchr(Tune.data() + at, 0, End - at);
        if (nul == nullptr) return {};
        return size_t(static_cast<const uint8_t*>(nul) - Tune.data()) + 1;
    }

    // Behind the last text a table of offsets leads to; nothing when an entry leads into the
    // table or out of the header, or its text has no end.
    std::optional<size_t> TableEnd(size_t at) const {
        const size_t texts = at + 4 + 2 * size_t(Count);
        if (texts > End) return {};
        size_t end = texts;
        for (int32_t i = 0; i < Count; ++i) {
            const size_t entry = at + 4 + 2 * size_t(i);
            const size_t text = at + (size_t(Tune[entry]) << 8 | Tune[entry + 1]);
            if (text < texts) return {};
            const std::optional<size_t> textEnd = TextEnd(text);
            if (!textEnd) return {};
            end = std::max(end, *textEnd);
        }
        return end;
    }

    static Match Written(std::optional<size_t> end) {
        if (!end) return {};
        return {Match::Kind::Written, OtherTag::Form::Fixed, *end};
    }
    static Match Kept(OtherTag::Form form, std::optional<size_t> end) {
        if (!end) return {};
        return {Match::Kind::Kept, form, *end};
    }

    const std::span<const uint8_t> Tune;
    const size_t End;
    const int32_t Count;
};

void PutWord(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    out[at] = uint8_t(value >> 8);
    out[at + 1] = uint8_t(value);
}

size_t Entry(const std::vector<uint8_t>& tag, int32_t i) {
    return size_t(tag[4 + 2 * size_t(i)]) << 8 | tag[5 + 2 * size_t(i)];
}

// The tag's table for count entries instead of the count it was read for: the entries of the
// subtunes that remain lead to the same texts, which stay as they were up to the last of them; a
// new subtune's entry leads to an empty text at the end.
std::vector<uint8_t> ResizedTable(const std::vector<uint8_t>& tag, int32_t oldCount, int32_t count) {
    const size_t oldTexts = 4 + 2 * size_t(oldCount);
    const size_t texts = 4 + 2 * size_t(count);
    size_t end = tag.size();
    if (count < oldCount) {
        end = oldTexts;
        for (int32_t i = 0; i < count; ++i) {
            const size_t text = Entry(tag, i);
            end = std::max(end, text + std::strlen(reinterpret_cast<const char*>(&tag[text])) + 1);
        }
    }
    std::vector<uint8_t> out(tag.begin(), tag.begin() + 4);
    out.resize(texts);
    out.insert(out.end(), tag.begin() + long(oldTexts), tag.begin() + long(end));
    const size_t empty = out.size();
    if (count > oldCount) out.push_back(0);
    for (int32_t i = 0; i < count; ++i) {
        const size_t entry = 4 + 2 * size_t(i);
        const size_t text = i < oldCount ? Entry(tag, i) - oldTexts + texts : empty;
        PutWord(out, entry, uint32_t(text));
    }
    return out;
}

} // namespace

OtherTags ReadOtherTags(std::span<const uint8_t> tune, size_t end, int32_t count) {
    OtherTags result;
    result.Count = count;
    end = std::min(end, tune.size());
    const HeaderWalk walk(tune, end, count);
    bool defaultTag = false; // "!#" and its digits
    size_t at = FirstTag;
    while (at < end) {
        if (tune[at] == 0) { // padding between tags
            ++at;
            continue;
        }
        const Match match = walk.At(at);
        if (match.What == Match::Kind::Unknown || match.End > end) {
            // What this is and where it ends is not known here: the header from here on stays
            // as it is.
            result.Rest.assign(tune.begin() + long(at), tune.begin() + long(end));
            result.RestOdd = (at & 1) != 0;
            result.RestAt = at;
            break;
        }
        if (match.What == Match::Kind::Written && tune[at + 1] == '#' && tune[at] == '!') defaultTag = true;
        if (match.What == Match::Kind::Written && tune[at] == '#' && tune[at + 1] == '!' &&
            result.DefaultSubtune == 0) {
            for (size_t digit = at + 2; digit < match.End; ++digit)
                result.DefaultSubtune = std::min(result.DefaultSubtune * 10 + (tune[digit] - '0'), 1000);
        }
        if (match.What == Match::Kind::Kept) {
            // The first frame counts are the tune's; a second set follows them when written.
            if (match.Form == OtherTag::Form::Frames && result.Frames.empty()) {
                for (int32_t i = 0; i < count; ++i)
                    result.Frames.push_back(walk.Long(at + 4 + 4 * size_t(i)));
            }
            result.Tags.push_back({match.Form, {tune.begin() + long(at), tune.begin() + long(match.End)}});
        }
        at = match.End;
    }
    if (defaultTag) result.DefaultSubtune = 0;
    return result;
}

OtherTags TagsFor(const OtherTags& tags, int32_t count, std::span<const uint32_t> frames) {
    OtherTags result = tags;
    result.Count = count;
    result.Frames.clear();
    const auto framesOf = [&](int32_t i) { return size_t(i) < frames.size() ? frames[size_t(i)] : 0; };
    bool anyFrames = false;
    for (OtherTag& tag : result.Tags) {
        switch (tag.Kind) {
        case OtherTag::Form::Fixed:
            break;
        case OtherTag::Form::Frames:
            anyFrames = true;
            tag.Bytes.resize(4);
            for (int32_t i = 1; i <= count; ++i) {
                const uint32_t value = framesOf(i);
                for (int shift = 24; shift >= 0; shift -= 8) tag.Bytes.push_back(uint8_t(value >> shift));
            }
            break;
        case OtherTag::Form::OffsetTable:
            if (count != tags.Count) tag.Bytes = ResizedTable(tag.Bytes, tags.Count, count);
            break;
        }
    }
    if (anyFrames)
        for (int32_t i = 1; i <= count; ++i) result.Frames.push_back(framesOf(i));
    return result;
}

std::vector<uint8_t> OtherTagBytes(const OtherTags& tags) {
    std::vector<uint8_t> out;
    for (const OtherTag& tag : tags.Tags) {
        if (tag.Kind != OtherTag::Form::Fixed && out.size() % 2 != 0) out.push_back(0);
        out.insert(out.end(), tag.Bytes.begin(), tag.Bytes.end());
    }
    if (!tags.Rest.empty()) {
        if ((out.size() % 2 != 0) != tags.RestOdd) out.push_back(0);
        out.insert(out.end(), tags.Rest.begin(), tags.Rest.end());
    }
    return out;
}

std::vector<uint8_t> OtherTagBytes(const OtherTags& tags, int32_t count, std::span<const uint32_t> frames) {
    return OtherTagBytes(TagsFor(tags, count, frames));
}

std::string WrittenTagIn(std::span<const uint8_t> bytes) {
    for (size_t at = 0; at < bytes.size(); ++at) {
        const std::string_view tag = WrittenTagAt(bytes, at);
        if (!tag.empty()) return std::string(tag);
    }
    return {};
}

std::string TagName(std::span<const uint8_t> bytes) {
    if (bytes.size() < 4 || !std::all_of(bytes.begin(), bytes.begin() + 4, IsNameByte)) return {};
    return {bytes.begin(), bytes.begin() + 4};
}

} // namespace sndh
