/*
 * Reads, rebuilds and saves an SNDH tune's header. ReadEditableTune loads a file, unpacks it with
 * IceDepack when it is packed, parses the header on a copy, collects the tags to keep and looks
 * for an end tag beyond the player's window. RebuildTune builds a new header from the fields and
 * the kept tags and puts it at byte 12 in front of the unchanged code. It then adjusts the entry
 * branches for the header's growth and reads the result the way the player would, refusing any
 * difference. SaveEditedTune asks consent for dropped frame counts, packs if it can and replaces
 * the file. PackOnMachine runs a packing routine on the emulator and accepts only output that
 * unpacks back to its input.
 */
#include "plugins/sndh/SndhHeaderEdit.h"

#include "machine/AtariText.h"
#include "machine/EmuMachine.h"
#include "platform/files/RegularFile.h"
#include "platform/files/ReplaceFile.h"
#include "plugins/common/PluginInterface.h"
#include "plugins/sndh/IceDepack.h"
#include "plugins/sndh/SndhLoader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sndh {

namespace {

// "SNDH" starts at byte 12, behind three entry branches of four bytes each.
constexpr size_t SndhTagOffset = 12;
constexpr size_t EntryBranches = 3;

// Writes the name, the text and a NUL: ("##", "03") adds "##03\0".
void AppendTag(std::string& bytes, std::string_view tag, std::string_view text) {
    bytes += tag;
    bytes += text;
    bytes.push_back('\0');
}

// "%.2d" pads to two digits: 5 gives "05", and 100 stays "100".
std::string TwoDigits(int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2d", value);
    return text;
}

std::string AtariText(const std::string& ansi) {
    return atari_text::AnsiToAtari(ansi);
}

// The texts of "TITL", "COMM", "RIPP", "CONV" and "YEAR" as they are written (Atari ST set).
using HeaderTexts = std::array<std::string, 5>;

// Converts the five ANSI texts of the fields to the Atari ST set, in tag order.
HeaderTexts TextsOf(const SndhHeaderFields& fields) {
    return {AtariText(fields.Title), AtariText(fields.Composer), AtariText(fields.Ripper),
            AtariText(fields.Converter), AtariText(fields.Year)};
}

// Builds the header from "SNDH" to "HDNS", without the 12 bytes in front. The order is: texts,
// "##", "!#", the timer tag, a pad to even length, "TIME" with one word per subtune, the kept
// tags, another pad and "HDNS". The header starts at an even offset, so padding its length to even
// puts the word table and the end tag at even file offsets.
std::vector<uint8_t> HeaderWith(const SndhHeaderFields& fields, const HeaderTexts& texts,
                                std::span<const uint8_t> otherTags) {
    std::string header = "SNDH";
    static constexpr const char* TextTags[] = {"TITL", "COMM", "RIPP", "CONV", "YEAR"};
    for (size_t i = 0; i < texts.size(); ++i) AppendTag(header, TextTags[i], texts[i]);
    AppendTag(header, "##", TwoDigits(fields.Count));
    // A default subtune of 0 or less is written as 01.
    AppendTag(header, "!#", TwoDigits(fields.DefaultSubtune > 0 ? fields.DefaultSubtune : 1));
    if (fields.Timer == 'V') {
        // A VBL tag holds only "60" or "50"; any other frequency writes 50.
        AppendTag(header, "!V", fields.Frequency == 60 ? "60" : "50");
    } else if (fields.Timer >= 'A' && fields.Timer <= 'D') {
        AppendTag(header, std::string{'T', fields.Timer}, TwoDigits(fields.Frequency));
    }
    // The header starts at an even offset: the times are words.
    if (header.size() % 2 != 0) header.push_back('\0');
    header += "TIME";
    // Each time is a big-endian word: 185 seconds gives 0x00, 0xB9. The count is clamped to
    // 0..MaxSubtunes, so the loop stays inside Times.
    for (int32_t subtune = 1; subtune <= std::clamp(fields.Count, 0, SndhHeader::MaxSubtunes); ++subtune) {
        header.push_back(char(fields.Times[size_t(subtune)] >> 8));
        header.push_back(char(fields.Times[size_t(subtune)]));
    }
    // Kept tags follow the time table byte for byte.
    header.append(otherTags.begin(), otherTags.end());
    if (header.size() % 2 != 0) header.push_back('\0');
    header += "HDNS";
    return {header.begin(), header.end()};
}

std::string Quoted(const std::string& text) {
    return '"' + text + '"';
}

// Minutes and seconds: 185 gives "03:05".
std::string PlayTime(uint32_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2u:%.2u", seconds / 60, seconds % 60);
    return text;
}

// Text for messages: 'C' at 200 gives "Timer C at 200 Hz", and 'V' gives "VBL" whatever the value.
std::string TimerText(char timer, int32_t value) {
    if (timer == 'V') return "VBL";
    return std::string("Timer ") + timer + " at " + std::to_string(value) + " Hz";
}

// A tune's header as the player reads it.
struct PlayerReading {
    SndhHeader Read;
    SndhHeaderLayout Layout;
};

// Parses a copy with an empty path, since the parser blanks the tags it reads.
PlayerReading ReadAsPlayer(std::span<const uint8_t> tune) {
    std::vector<uint8_t> copy(tune.begin(), tune.end());
    PlayerReading reading;
    reading.Read = SndhHeaderParser(copy.data(), copy.size(), std::string(), &reading.Layout);
    return reading;
}

// What the player's header reading takes from the tune otherwise than fields give it, as "the
// timer as VBL instead of Timer C at 100 Hz"; empty when it reads the header as fields give it,
// with "HDNS" ending just before headerEnd.
std::string ReadOtherwise(const PlayerReading& reading, size_t headerEnd, const SndhHeaderFields& fields) {
    const SndhHeader& read = reading.Read;
    const SndhHeaderLayout& layout = reading.Layout;
    // Each check returns at the first difference, so a message names one difference only, in this
    // order: end, texts, count, default, timer, times.
    if (!layout.Complete) return "no end of the header (HDNS)";
    // Length counts to the end of "HDNS", so the tag starts at Length - 4. A header ending at 212
    // has its tag at 208.
    if (layout.Length != headerEnd)
        return "the end of the header (HDNS) at byte " + std::to_string(layout.Length - 4) + " instead of " +
               std::to_string(headerEnd - 4);

    static constexpr const char* TextNames[] = {"the title", "the composer", "the ripper", "the converter",
                                                "the year"};
    const std::string* shown[] = {&fields.Title, &fields.Composer, &fields.Ripper, &fields.Converter,
                                  &fields.Year};
    const std::string* taken[] = {&read.Title, &read.Composer, &read.Ripper, &read.Converter, &read.Year};
    for (size_t i = 0; i < 5; ++i)
        if (*taken[i] != *shown[i])
            return std::string(TextNames[i]) + " as " + Quoted(*taken[i]) + " instead of " +
                   Quoted(*shown[i]);

    // Both the parsed count and the layout's own count must match the fields.
    if (read.SubtuneCount != fields.Count || layout.Count != fields.Count)
        return "the number of subtunes as " + TwoDigits(read.SubtuneCount) + " instead of " +
               TwoDigits(fields.Count);
    // The expected default follows the writer: 0 or less counts as 1.
    const int32_t defaultSubtune = fields.DefaultSubtune > 0 ? fields.DefaultSubtune : 1;
    if (read.DefaultSubtune != defaultSubtune)
        return "the default subtune as " + TwoDigits(read.DefaultSubtune) + " instead of " +
               TwoDigits(defaultSubtune);

    // The expected timer is derived the way HeaderWith writes it. No timer letter means VBL at 50,
    // VBL at 55 means VBL at 50, and C at 200 stays C at 200.
    char timer = 'V';
    int32_t value = 50;
    if (fields.Timer == 'V') {
        value = fields.Frequency == 60 ? 60 : 50;
    } else if (fields.Timer >= 'A' && fields.Timer <= 'D') {
        timer = fields.Timer;
        value = fields.Frequency;
    }
    // The expected replay rate is the value for VBL or for 1 to 999, otherwise 50. C at 0 expects
    // 50, matching FramesPerSecond.
    const int32_t rate = timer == 'V' || (value >= 1 && value <= 999) ? value : 50;
    if (layout.Timer != timer || layout.TimerValue != value || read.ReplayRate != rate)
        return "the timer as " + TimerText(layout.Timer, layout.TimerValue) + " instead of " +
               TimerText(timer, value);

    // Only subtunes 1 up to the count are compared.
    for (int32_t i = 1; i <= fields.Count; ++i)
        if (read.SubtuneTimes[i] != fields.Times[size_t(i)])
            return "the play time of subtune " + TwoDigits(i) + " as " + PlayTime(read.SubtuneTimes[i]) +
                   " instead of " + PlayTime(fields.Times[size_t(i)]);
    return {};
}

// The tag that the player reads from the entry branches in front of "SNDH" (its search starts at
// the tune's first byte), in place of one in the header, and where; empty where it reads none there.
struct EntryTag {
    std::string Name;
    size_t At = 0;
};

// A first tag found before byte 12 lies in the entry branches; one at 12 or later belongs to the
// header.
EntryTag TagInEntries(const SndhHeaderLayout& layout) {
    if (layout.FirstTag.empty() || layout.FirstTagAt >= SndhTagOffset) return {};
    return {layout.FirstTag, layout.FirstTagAt};
}

enum class Fault {
    None,
    TooLong,       // "HDNS" would start beyond the window the player looks in
    ReadOtherwise, // the player would read the header otherwise than the fields give it
    Other,
};

struct Rebuilt {
    RebuiltTune Tune;
    Fault Why = Fault::None;
    size_t EndTagAt = 0; // where "HDNS" starts in the new header
    std::string ReadAs;  // with Fault::ReadOtherwise: what the player would read otherwise
};

// old is the whole unpacked tune, and oldHeaderLength is the number of bytes up to the old
// header's end. Every refusal clears File and sets Error, so a Rebuilt holds either a tune or a
// reason. The checks run from the plain limits to the player's reading of the finished bytes.
Rebuilt Rebuild(std::span<const uint8_t> old, size_t oldHeaderLength, const SndhHeaderFields& fields,
                const HeaderTexts& texts, std::span<const uint8_t> otherTags) {
    Rebuilt rebuilt;
    RebuiltTune& result = rebuilt.Tune;
    const auto refuse = [&](Fault why, std::string error) {
        rebuilt.Why = why;
        result.File.clear();
        result.Error = std::move(error);
        return rebuilt;
    };
    if (fields.Count < 1 || fields.Count > SndhHeader::MaxSubtunes)
        return refuse(Fault::Other, "The number of subtunes must be from 01 to 99.");
    // A default above the count is refused. A default of 0 or less passes and is written as 01.
    if (fields.DefaultSubtune > fields.Count)
        return refuse(Fault::Other, "The default subtune " + TwoDigits(fields.DefaultSubtune) +
                                        " is not one of the " + TwoDigits(fields.Count) + " subtunes.");
    // The old header must lie within the tune and reach past the 12 bytes of branches.
    if (old.size() < SndhTagOffset || oldHeaderLength < SndhTagOffset || oldHeaderLength > old.size())
        return refuse(Fault::Other, "The header of this file cannot be rewritten.");
    std::vector<uint8_t> header = HeaderWith(fields, texts, otherTags);
    // headerEnd is the file offset just after "HDNS": a 200-byte header gives 212, with "HDNS" at
    // 208.
    const size_t headerEnd = SndhTagOffset + header.size();
    rebuilt.EndTagAt = headerEnd - 4;
    if (rebuilt.EndTagAt > HeaderEndWindow)
        return refuse(Fault::TooLong, "The new header would end at byte " + std::to_string(headerEnd) +
                                          ", but the player looks for its end (HDNS) only within the first " +
                                          std::to_string(HeaderEndWindow + 4) + " bytes of the tune.");
    // The code behind the header keeps its word alignment.
    size_t newHeaderLength = headerEnd;
    // The code keeps the parity of its old offset. An old length of 211 and a new one of 214
    // differ in their lowest bit, so one zero byte makes it 215.
    if ((newHeaderLength ^ oldHeaderLength) & 1) {
        header.push_back(0);
        ++newHeaderLength;
    }
    // This is the same bound that ReadEditableTune applies to the tunes it reads.
    const size_t newLength = old.size() - oldHeaderLength + newHeaderLength;
    if (newLength >= InfoSizeLimit)
        return refuse(Fault::Other, "The tune with this header would take " + std::to_string(newLength) +
                                        " bytes, more than a tune may have (" +
                                        std::to_string(InfoSizeLimit - 1) + ").");

    // The music and whatever follows it stay as they were; only the header changes.
    std::vector<uint8_t>& file = result.File;
    file.reserve(newLength);
    // The 12 bytes in front are copied here and rewritten below. Everything behind the old header
    // follows the new one.
    file.assign(old.begin(), old.begin() + SndhTagOffset);
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), old.begin() + long(oldHeaderLength), old.end());
    result.HeaderLength = newHeaderLength;

    // The three entries are branches into the code, which moved by the header's growth. Short
    // branches become word branches to the same place; anything else stays as it is.
    const int32_t growth = int32_t(newHeaderLength) - int32_t(oldHeaderLength);
    for (size_t entry = 0; entry < EntryBranches; ++entry) {
        uint8_t* const branch = file.data() + 4 * entry;
        // Only entries whose first byte is 0x60 are rewritten; other entries keep their bytes.
        if (branch[0] != 0x60) continue;
        // A nonzero second byte is an 8-bit signed displacement; a zero one means the displacement
        // is the signed word in bytes 2-3. For example, 60 10 with a growth of 30 gives 16 + 30 =
        // 46, written as 60 00 00 2E. Every rewritten branch takes the word form, even where a
        // byte would do.
        int32_t displacement =
            branch[1] != 0 ? int32_t(int8_t(branch[1])) : int32_t(int16_t(branch[2] << 8 | branch[3]));
        displacement += growth;
        // A displacement beyond a signed word cannot be written, so the tune is refused.
        if (displacement < INT16_MIN || displacement > INT16_MAX)
            return refuse(Fault::Other, "The entry branch at offset " + std::to_string(4 * entry) +
                                            " cannot reach its routine with this header.");
        branch[1] = 0;
        branch[2] = uint8_t(uint16_t(displacement) >> 8);
        branch[3] = uint8_t(displacement);
    }

    // The finished bytes, branches included, are read as the player reads them.
    const PlayerReading reading = ReadAsPlayer(file);
    // The moved branches must not spell a tag that the player would take before the header's.
    if (const EntryTag spelt = TagInEntries(reading.Layout); !spelt.Name.empty())
        return refuse(Fault::Other,
                      "With this header, the entry branches, which move with the code, would spell the tag " +
                          Quoted(spelt.Name) + " at byte " + std::to_string(spelt.At) +
                          ", and the player would read it in place of the header's own.");

    // Any difference from the fields gives Fault::ReadOtherwise, which RebuildTune uses to find
    // the kept tags responsible.
    rebuilt.ReadAs = ReadOtherwise(reading, headerEnd, fields);
    if (!rebuilt.ReadAs.empty())
        return refuse(Fault::ReadOtherwise,
                      "The player would read " + rebuilt.ReadAs + " from the new header.");
    return rebuilt;
}

// Gives the tag's name in quotes, or its offset when the bytes give no name.
std::string NameOf(std::span<const uint8_t> bytes, size_t at) {
    const std::string name = TagName(bytes);
    return name.empty() ? "the bytes at offset " + std::to_string(at) : Quoted(name);
}

// One kept tag on its own, with its name for messages.
struct KeptPiece {
    OtherTags Tags;
    std::string Name;
};

// Splits the kept tags into one piece per tag, plus one for the unparsed rest, each with the same
// count. This lets RebuildTune test and name them one by one.
std::vector<KeptPiece> PiecesOf(const OtherTags& kept) {
    std::vector<KeptPiece> pieces;
    for (const OtherTag& tag : kept.Tags) {
        KeptPiece piece;
        piece.Tags.Count = kept.Count;
        piece.Tags.Tags.push_back(tag);
        piece.Name = NameOf(tag.Bytes, 0);
        pieces.push_back(std::move(piece));
    }
    if (!kept.Rest.empty()) {
        KeptPiece piece;
        piece.Tags.Count = kept.Count;
        piece.Tags.Rest = kept.Rest;
        piece.Tags.RestOdd = kept.RestOdd;
        piece.Name = NameOf(kept.Rest, kept.RestAt);
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

// Names without repeats, in first-seen order.
std::vector<std::string> NamesOf(const std::vector<KeptPiece>& pieces) {
    std::vector<std::string> names;
    for (const KeptPiece& piece : pieces)
        if (std::find(names.begin(), names.end(), piece.Name) == names.end()) names.push_back(piece.Name);
    return names;
}

// The header's end may follow the rest with a padding byte it did not have.
std::span<const uint8_t> Unpadded(const std::vector<uint8_t>& rest) {
    size_t length = rest.size();
    while (length > 0 && rest[length - 1] == 0) --length;
    return {rest.data(), length};
}

// Compares the tags, the rest without trailing zeros, the rest's odd flag and the frame counts.
bool SameTags(const OtherTags& a, const OtherTags& b) {
    return a.Tags == b.Tags && std::ranges::equal(Unpadded(a.Rest), Unpadded(b.Rest)) &&
           a.RestOdd == b.RestOdd && a.Frames == b.Frames;
}

// Whether bytes hold the name of a table of frame counts anywhere.
bool HoldsFrames(std::span<const uint8_t> bytes) {
    static constexpr std::string_view Frames = "FRMS";
    return std::search(bytes.begin(), bytes.end(), Frames.begin(), Frames.end()) != bytes.end();
}

bool HasFrames(const OtherTags& tags) {
    return std::any_of(tags.Tags.begin(), tags.Tags.end(),
                       [](const OtherTag& tag) { return tag.Kind == OtherTag::Form::Frames; });
}

} // namespace

// VBL gives 60 only for 60, otherwise 50. Timers A to D give their frequency when it is 1 to 999,
// and everything else gives 50. So 'C' at 200 gives 200, 'C' at 0 gives 50 and 'V' at 55 gives 50;
// the rate is never 0.
uint32_t FramesPerSecond(char timer, int32_t frequency) {
    if (timer == 'V') return frequency == 60 ? 60 : 50;
    if (timer >= 'A' && timer <= 'D' && frequency >= 1 && frequency <= 999) return uint32_t(frequency);
    return 50;
}

// Rounds to the nearest second, halves up, and caps at 65535: 125 frames at 50 give (125 + 25) /
// 50 = 3.
uint16_t SecondsOfFrames(uint32_t frames, uint32_t rate) {
    return uint16_t(std::min<uint64_t>((uint64_t(frames) + rate / 2) / rate, 0xFFFF));
}

// The file's own bytes, packed or not, are kept in AsRead so the save can compare against them.
int32_t ReadEditableTune(const std::string& path, EditableTune& tune) {
    const RegularFile file(path, EmptyFile::Allowed);
    if (!file) return PluginFileNotFound;
    if (file.Size() >= InfoSizeLimit) return PluginFileTooLarge;
    std::vector<uint8_t> bytes(size_t(file.Size()));
    if (!file.ReadAll(bytes.data())) return PluginFileNotFound;
    std::vector<uint8_t> asRead = bytes;

    // The first call, with no output buffer, only measures the unpacked size or reports that the
    // tune is not packed.
    const int32_t unpacked = IceDepack(bytes.data(), bytes.size(), nullptr, 0, false);
    if (unpacked != IceNotPacked) {
        if (unpacked < 0 || uint32_t(unpacked) >= InfoSizeLimit) return PluginFileTooLarge;
        std::vector<uint8_t> contents(static_cast<size_t>(unpacked));
        // The real unpack must produce exactly the measured size.
        if (IceDepack(bytes.data(), bytes.size(), contents.data(), contents.size(), true) != unpacked)
            return PluginFileTooLarge;
        bytes = std::move(contents);
    }
    const int32_t read = ReadEditableTune(std::move(bytes), path, tune);
    // Set after the inner overload, because that overload resets AsRead. It is set even when the
    // read fails.
    tune.AsRead = std::move(asRead);
    return read;
}

// Works on unpacked bytes and requires "SNDH" at byte 12.
int32_t ReadEditableTune(std::vector<uint8_t> bytes, const std::string& path, EditableTune& tune) {
    if (bytes.size() >= InfoSizeLimit) return PluginFileTooLarge;
    if (bytes.size() < SndhTagOffset + 4 || std::memcmp(bytes.data() + SndhTagOffset, "SNDH", 4) != 0)
        return PluginTagMissing;

    // The reader blanks the tags it reads: it works on a copy, the tune stays as it was.
    std::vector<uint8_t> scratch = bytes;
    tune.Layout = SndhHeaderLayout();
    tune.Header = SndhHeaderParser(scratch.data(), scratch.size(), path, &tune.Layout);
    // Length is clamped to the bytes present.
    tune.Layout.Length = std::min(tune.Layout.Length, bytes.size());
    // Kept tags end before "HDNS" when the header has it, otherwise at the parsed length.
    const size_t tagsEnd = tune.Layout.Complete ? tune.Layout.Length - 4 : tune.Layout.Length;
    tune.Others = ReadOtherTags(bytes, tagsEnd, tune.Header.SubtuneCount);
    // A default subtune from the kept tags replaces the parser's only in a complete header and
    // only within the count.
    if (tune.Layout.Complete && tune.Others.DefaultSubtune >= 1 &&
        tune.Others.DefaultSubtune <= tune.Header.SubtuneCount)
        tune.Header.DefaultSubtune = tune.Others.DefaultSubtune;
    // A play time given only as frames is shown in seconds (rounded).
    const uint32_t rate = FramesPerSecond(tune.Layout.Timer, tune.Layout.TimerValue);
    for (size_t i = 0; i < tune.Others.Frames.size(); ++i) {
        uint16_t& seconds = tune.Header.SubtuneTimes[i + 1];
        // Frame counts fill in only subtunes whose time is 0. Frames[0] belongs to subtune 1, and
        // 9010 frames at 50 Hz give 180 seconds.
        if (seconds == 0) seconds = SecondsOfFrames(tune.Others.Frames[i], rate);
    }

    // A header without "HDNS" in the window may have it further on, before the code that the
    // entries lead to.
    tune.HiddenEnd = 0;
    // AsRead is cleared here and set again only by the path overload. A tune read from bytes alone
    // is therefore saved without comparing the file.
    tune.AsRead.reset();
    if (!tune.Layout.Complete) {
        // The search for "HDNS" stops at the code, meaning the lowest entry target beyond the
        // "SNDH" tag.
        size_t code = bytes.size();
        for (size_t entry = 0; entry < EntryBranches; ++entry) {
            const uint8_t* const branch = bytes.data() + 4 * entry;
            if (branch[0] != 0x60) continue;
            const int32_t displacement =
                branch[1] != 0 ? int32_t(int8_t(branch[1])) : int32_t(int16_t(branch[2] << 8 | branch[3]));
            // A branch's target is its offset plus 2 plus the displacement: entry 1 at offset 4
            // with a displacement of 32 leads to 38.
            const long target = long(4 * entry + 2) + displacement;
            if (target > long(SndhTagOffset + 4)) code = std::min(code, size_t(target));
        }
        // Searches only beyond the window the player looks in, up to the code.
        for (size_t at = HeaderEndWindow + 1; at + 4 <= code; ++at) {
            if (std::memcmp(bytes.data() + at, "HDNS", 4) == 0) {
                // A nonzero HiddenEnd makes RebuildTune refuse the tune.
                tune.HiddenEnd = at + 4;
                break;
            }
        }
    }
    tune.Bytes = std::move(bytes);
    return PluginSuccess;
}

// Returns the header bytes only, from "SNDH" to "HDNS", with the texts taken from the fields.
std::vector<uint8_t> HeaderBytes(const SndhHeaderFields& fields, std::span<const uint8_t> otherTags) {
    return HeaderWith(fields, TextsOf(fields), otherTags);
}

// Rebuilds with the fields' texts and the given tag bytes, without the handling of kept texts,
// tags and frame counts done by the overload below.
RebuiltTune RebuildTune(std::span<const uint8_t> old, size_t oldHeaderLength, const SndhHeaderFields& fields,
                        std::span<const uint8_t> otherTags) {
    return Rebuild(old, oldHeaderLength, fields, TextsOf(fields), otherTags).Tune;
}

// First refuses what cannot be kept: a hidden end, or a tag spelt in the branches. It then sets
// the frame counts and texts, checks the kept tags and rebuilds. When the header is too long it
// retries without frame counts; when the player would misread it, it looks for the tags that cause
// this.
RebuiltTune RebuildTune(const EditableTune& tune, const SndhHeaderFields& fields) {
    RebuiltTune refused;
    if (tune.HiddenEnd != 0) {
        refused.Error =
            "The header of this file ends with HDNS at byte " + std::to_string(tune.HiddenEnd - 4) +
            ", beyond the first " + std::to_string(HeaderEndWindow + 4) +
            " bytes in which the player looks for its end. Its tags from byte " +
            std::to_string(tune.Layout.Length) +
            " on are read neither by the player nor by the editor, and they cannot be kept in a new "
            "header.";
        return refused;
    }
    // What the player reads there is no part of the header that the editor writes: it could neither
    // change nor keep it, as the branches move with the code.
    if (const EntryTag spelt = TagInEntries(tune.Layout); !spelt.Name.empty()) {
        refused.Error =
            "The player reads the tag " + Quoted(spelt.Name) + " at byte " + std::to_string(spelt.At) +
            ", among the entry branches in front of the header (SNDH at byte " +
            std::to_string(SndhTagOffset) +
            "), in place of the header's own. The editor writes only the header and moves the "
            "branches with the code, so it can neither keep nor change what the player reads there.";
        return refused;
    }
    // Clamped so the frame table stays in range. Rebuild still refuses a count outside
    // 1..MaxSubtunes.
    const int32_t count = std::clamp(fields.Count, 0, SndhHeader::MaxSubtunes);
    const uint32_t rate = FramesPerSecond(fields.Timer, fields.Frequency);
    // A frame count stays where it gives the subtune's play time at the new rate; else it follows
    // the time, so that the two never disagree.
    const std::vector<uint32_t>& oldFrames = tune.Others.Frames;
    std::vector<uint32_t> frames(size_t(count) + 1);
    // Example at 50 Hz: an old count of 9010 rounds to 180 s. With a time of 180 it stays 9010;
    // with 181 it becomes 9050.
    for (size_t i = 1; i <= size_t(count); ++i) {
        const bool kept = i <= oldFrames.size() && SecondsOfFrames(oldFrames[i - 1], rate) == fields.Times[i];
        frames[i] = kept ? oldFrames[i - 1] : uint32_t(fields.Times[i]) * rate;
    }

    // A text left as the tune gave it is written as the header held it (untrimmed, uncut).
    HeaderTexts texts = TextsOf(fields);
    const std::string* shown[] = {&tune.Header.Title, &tune.Header.Composer, &tune.Header.Ripper,
                                  &tune.Header.Converter, &tune.Header.Year};
    const std::string* given[] = {&fields.Title, &fields.Composer, &fields.Ripper, &fields.Converter,
                                  &fields.Year};
    // Layout.Texts holds the bytes the header had for a tag, when there was one. If the field
    // still equals the parsed text, those bytes are written again.
    for (size_t i = 0; i < texts.size(); ++i)
        if (tune.Layout.Texts[i] && *given[i] == *shown[i]) texts[i] = *tune.Layout.Texts[i];

    // Selects the tags to keep for the clamped count and the new frame counts.
    OtherTags kept = TagsFor(tune.Others, count, frames);
    if (!kept.Rest.empty()) {
        // WrittenTagIn names a tag in the rest that the editor writes itself from the fields; it
        // is empty when there is none.
        std::string held = WrittenTagIn(kept.Rest);
        std::string why = ", which it writes itself from the fields.";
        // Frame counts in there were never read: kept, they would give lengths of their own beside
        // the play times written.
        if (held.empty() && HoldsFrames(kept.Rest)) {
            held = "FRMS";
            why = ", frame counts that it cannot read and so cannot keep in step with the play times.";
        }
        if (!held.empty()) {
            refused.Error = "The old header's tags from byte " + std::to_string(kept.RestAt) + " on (" +
                            NameOf(kept.Rest, kept.RestAt) +
                            " first) cannot be kept: the editor cannot tell where they end, and they hold " +
                            Quoted(held) + why;
            return refused;
        }
    }

    Rebuilt rebuilt = Rebuild(tune.Bytes, tune.Layout.Length, fields, texts, OtherTagBytes(kept));
    // Only a header that is too long while keeping frame counts is tried again without them.
    if (rebuilt.Why == Fault::TooLong && HasFrames(kept)) {
        // The play times give the frame counts to the second: the header may do without them.
        OtherTags withoutFrames = kept;
        std::erase_if(withoutFrames.Tags,
                      [](const OtherTag& tag) { return tag.Kind == OtherTag::Form::Frames; });
        withoutFrames.Frames.clear();
        Rebuilt shorter =
            Rebuild(tune.Bytes, tune.Layout.Length, fields, texts, OtherTagBytes(withoutFrames));
        if (shorter.Why != Fault::TooLong) {
            std::vector<std::string> lost;
            // Lists the subtunes whose frame count is not exactly seconds × rate, since only those
            // lose anything. With none listed, no question is asked and the shorter header is
            // used.
            for (int32_t i = 1; i <= count; ++i)
                if (frames[size_t(i)] != uint32_t(fields.Times[size_t(i)]) * rate)
                    lost.push_back(TwoDigits(i));
            if (!lost.empty())
                shorter.Tune.LeftOut =
                    "With the frame counts (FRMS) beside the play times (TIME), the new header would end at "
                    "byte " +
                    std::to_string(rebuilt.EndTagAt + 4) +
                    ", but the player looks for its end (HDNS) only within the first " +
                    std::to_string(HeaderEndWindow + 4) +
                    " bytes of the tune. Without them it fits, and the play times keep the subtunes' lengths "
                    "to "
                    "the second; the fractions of a second that the frame counts give for subtune" +
                    (lost.size() > 1 ? "s " : " ") + Listed(lost) +
                    " cannot be kept.\n\nSave the file without the frame counts?";
            // The shorter tune replaces the first one, whether or not LeftOut carries a question.
            rebuilt = std::move(shorter);
            kept = std::move(withoutFrames);
        }
    }

    const std::vector<KeptPiece> pieces = PiecesOf(kept);
    // Still too long: the message names the kept tags that take up room.
    if (rebuilt.Why == Fault::TooLong) {
        if (!pieces.empty())
            rebuilt.Tune.Error +=
                " These tags of the old header do not fit beside the fields and cannot be kept: " +
                Listed(NamesOf(pieces)) + ". Shorter texts or fewer subtunes leave more room.";
        else
            rebuilt.Tune.Error += " Shorter texts or fewer subtunes make it fit.";
        return rebuilt.Tune;
    }
    if (rebuilt.Why == Fault::ReadOtherwise && !pieces.empty()) {
        // The fields alone, and each kept tag beside them: which of the tags make the difference.
        if (Rebuild(tune.Bytes, tune.Layout.Length, fields, texts, {}).Why == Fault::None) {
            std::vector<KeptPiece> culprits;
            for (const KeptPiece& piece : pieces)
                if (Rebuild(tune.Bytes, tune.Layout.Length, fields, texts, OtherTagBytes(piece.Tags)).Why ==
                    Fault::ReadOtherwise)
                    culprits.push_back(piece);
            const std::vector<std::string> names = NamesOf(culprits.empty() ? pieces : culprits);
            rebuilt.Tune.Error = std::string(names.size() > 1 ? "These tags" : "This tag") +
                                 " of the old header cannot be kept: " + Listed(names) +
                                 (names.size() > 1 ? ". With them" : ". With it") +
                                 ", the player would read " + rebuilt.ReadAs + " from the new header.";
        }
        return rebuilt.Tune;
    }
    // Any other fault keeps Rebuild's own message.
    if (rebuilt.Why != Fault::None) return rebuilt.Tune;

    // The kept tags read back as they were written.
    if (!SameTags(ReadOtherTags(rebuilt.Tune.File, rebuilt.EndTagAt, fields.Count), kept)) {
        refused.Error = "The tags of the old header (" + Listed(NamesOf(pieces)) +
                        ") cannot be kept as they are: in the new header they would no longer be read as the "
                        "same tags.";
        return refused;
    }
    return rebuilt.Tune;
}

// Runs a packing routine on the second CPU. The routine goes to PackRoutineAddress and the file to
// PackSourceAddress in cleared RAM; A0 and A1 point at the source and the output, and D0 holds the
// length. On return, D0 gives the packed length. Any failure returns an empty vector.
std::vector<uint8_t> PackOnMachine(EmuMachine& machine, std::span<const uint8_t> routine,
                                   std::span<const uint8_t> file) {
    // The routine must fit below the output area, and the file must fit above the source address.
    if (routine.empty() || routine.size() > PackOutputAddress - PackRoutineAddress ||
        file.size() >= EmuMachine::RamSize - PackSourceAddress)
        return {};
    uint8_t* const memory = machine.SecondRam;
    std::fill(memory, memory + EmuMachine::RamSize, 0);
    std::copy(routine.begin(), routine.end(), memory + PackRoutineAddress);
    std::copy(file.begin(), file.end(), memory + PackSourceAddress);
    // PrepareMemory runs on the same memory before the routine and again after it, whether or not
    // the routine returned.
    machine.PrepareMemory(memory, EmuMachine::RamSize);
    machine.ResetContext(1);
    CpuContext& context = machine.SecondContext;
    context.Pc = PackRoutineAddress;
    context.A[0] = PackSourceAddress;
    context.A[1] = PackOutputAddress;
    context.D[0] = uint32_t(file.size());
    context.A[7] = machine.RamTop;
    context.OtherSp = machine.RamTop;
    context.Sr = 0x2700;
    const bool returned = machine.RunSecond(PackBudgetMilliseconds);
    machine.PrepareMemory(memory, EmuMachine::RamSize);
    if (!returned) return {};

    // The block must fit between the output and the data, and say what it is.
    const uint32_t length = context.D[0];
    // The block must be at least an ICE header long and must not run into the source data.
    if (length < IceHeaderSize || length > PackSourceAddress - PackOutputAddress) return {};
    std::vector<uint8_t> block(memory + PackOutputAddress, memory + PackOutputAddress + length);
    // The block is accepted only if it unpacks to exactly the file: first its announced size, then
    // its bytes.
    if (IceDepack(block.data(), block.size(), nullptr, 0, false) != int32_t(file.size())) return {};
    std::vector<uint8_t> check(file.size());
    if (IceDepack(block.data(), block.size(), check.data(), check.size(), true) != int32_t(file.size()) ||
        !std::equal(check.begin(), check.end(), file.begin()))
        return {};
    return block;
}

// Refuses, declines or writes. The rebuilt tune, packed when the Packer returns bytes, replaces
// the file as far as ReplaceFileContents allows.
SaveResult SaveEditedTune(const EditableTune& tune, const SndhHeaderFields& fields, const std::string& path,
                          const Packer& pack, const Consent& agree) {
    const RebuiltTune rebuilt = RebuildTune(tune, fields);
    if (!rebuilt.Error.empty())
        return {SaveOutcome::Refused, rebuilt.Error + "\n\nThe file has not been changed."};
    // Without an agree callback, a question counts as No.
    if (!rebuilt.LeftOut.empty() && !(agree && agree(rebuilt.LeftOut))) return {SaveOutcome::Declined, {}};
    std::vector<uint8_t> packed;
    // An empty packing result falls back to the unpacked bytes.
    if (pack) packed = pack(rebuilt.File);
    const std::vector<uint8_t>& data = packed.empty() ? rebuilt.File : packed;
    std::string error;
    // When the bytes as read are known, the replacement can tell that the file changed in the
    // meantime (Replacement::Differs).
    const Replacement left = ReplaceFileContents(
        path, data, error,
        tune.AsRead ? std::optional<std::span<const uint8_t>>(*tune.AsRead) : std::nullopt);
    // Each failure carries its own message. Done returns a value-initialized result with no
    // message.
    switch (left) {
    case Replacement::Done:
        return {};
    case Replacement::Differs:
        return {SaveOutcome::NotAsRead,
                "The file is no longer the tune the editor read:\n" + path + "\n(" + error +
                    ")\n\nSomething replaced or changed it while the editor was open. The file has been left "
                    "as it is; open the editor again to edit the tune it holds now."};
    case Replacement::Damaged:
        return {SaveOutcome::Damaged,
                "The file could not be saved:\n" + path + "\n(" + error +
                    ")\n\nThe file has been changed: it holds part of the new tune, and its old contents "
                    "could not be put back. Update again to write the whole tune."};
    default:
        return {SaveOutcome::NotWritten, "The file could not be saved:\n" + path + "\n(" + error +
                                             ")\n\nThe file has not been changed."};
    }
}

// Joins the items with ", " and puts " and " before the last one: {a} gives "a", {a, b, c} gives
// "a, b and c", and no items give "".
std::string Listed(const std::vector<std::string>& items) {
    std::string list;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) list += i + 1 == items.size() ? " and " : ", ";
        list += items[i];
    }
    return list;
}

} // namespace sndh
