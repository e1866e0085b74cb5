// The SNDH header parser on an unpacked tune of exactly the input's size, and the header editor on
// it: the input's last byte picks edits of the fields as the dialog shows them, and every tune the
// editor writes is read back with the player's own header reading and compared with what was
// written (the fields, the play times and frame counts, the kept tags, the music behind the header).
#include "plugins/sndh/IceDepack.h"
#include "plugins/sndh/SndhHeaderEdit.h"
#include "plugins/sndh/SndhHeaderParser.h"
#include "plugins/sndh/SndhLoader.h"
#include "plugins/sndh/SndhOtherTags.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* Path = "/music/Some_Composer/tune.sndh";

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "header editor: %s\n", what);
    std::abort();
}

void Check(bool condition, const char* what) {
    if (!condition) Fail(what);
}

// The parser's own invariants, and the kept tags carried into headers for other subtune counts.
void CheckReading(const uint8_t* data, size_t size) {
    std::vector<uint8_t> tune(data, data + size);
    SndhHeaderLayout layout;
    const SndhHeader header = SndhHeaderParser(tune.data(), tune.size(), Path, &layout);
    for (const std::string* text :
         {&header.Title, &header.Composer, &header.Ripper, &header.Converter, &header.Year})
        Check(text->size() <= SndhHeader::MaxTextLength, "a text longer than the player keeps");
    Check(header.SubtuneCount >= 1 && header.SubtuneCount <= SndhHeader::MaxSubtunes, "count");
    Check(header.DefaultSubtune >= 1 && header.DefaultSubtune <= header.SubtuneCount, "default subtune");
    Check(header.ReplayRate >= 1 && header.ReplayRate <= 999, "rate");

    // The editor reads the tags from the tune as it is, not from the parser's blanked copy.
    const size_t end = layout.Complete ? layout.Length - 4 : layout.Length;
    const sndh::OtherTags others = sndh::ReadOtherTags({data, size}, end, header.SubtuneCount);
    Check(others.Rest.size() <= size && others.Frames.size() <= size_t(header.SubtuneCount),
          "kept tags' size");
    const std::vector<uint32_t> frames(SndhHeader::MaxSubtunes + 1, 0x01020304);
    for (const int32_t count : {header.SubtuneCount, 1, SndhHeader::MaxSubtunes}) {
        const std::vector<uint8_t> kept = sndh::OtherTagBytes(others, count, frames);
        // Each table grows by at most one entry and one NUL per subtune, each tag by a padding byte.
        Check(kept.size() <= size + 4 * size_t(count) * (others.Tags.size() + 1) + others.Tags.size() + 1,
              "kept tags' growth");
    }
}

// The fields as the dialog shows them, with "Update"'s rules for a count or frequency of 0.
sndh::SndhHeaderFields AsShown(const sndh::EditableTune& tune) {
    sndh::SndhHeaderFields fields;
    fields.Title = tune.Header.Title;
    fields.Composer = tune.Header.Composer;
    fields.Ripper = tune.Header.Ripper;
    fields.Converter = tune.Header.Converter;
    fields.Year = tune.Header.Year;
    fields.Count = tune.Layout.Count > 0 ? tune.Layout.Count : 1;
    fields.DefaultSubtune = tune.Layout.Count > 0 ? tune.Header.DefaultSubtune : 1;
    fields.Timer = tune.Layout.Timer;
    fields.Frequency = tune.Layout.TimerValue > 0 ? tune.Layout.TimerValue : 1;
    std::copy(std::begin(tune.Header.SubtuneTimes), std::end(tune.Header.SubtuneTimes), fields.Times.begin());
    return fields;
}

// The edits the last byte of the input asks for.
void Edit(sndh::SndhHeaderFields& fields, uint8_t edits) {
    if (edits & 0x01) fields.Title = edits & 0x80 ? std::string(64, 'T') : "Edited \xE4 title";
    if (edits & 0x02) {
        fields.Count = std::clamp(fields.Count + (edits & 0x40 ? 7 : -1), 1, SndhHeader::MaxSubtunes);
        fields.DefaultSubtune = std::min(fields.DefaultSubtune, fields.Count);
    }
    if (edits & 0x04) {
        static constexpr char Timers[] = {'A', 'B', 'C', 'D', 'V'};
        fields.Timer = Timers[(edits >> 5) % 5];
        fields.Frequency = fields.Timer == 'V' ? 50 : 1 + edits;
    }
    if (edits & 0x08) fields.Times[1] = uint16_t(1234 + edits);
    if (edits & 0x10) fields.Year = edits & 0x80 ? "1988" : "";
    if (edits & 0x20) fields.DefaultSubtune = fields.Count;
}

// A tag the player's header reading would take where the editor writes that tag itself.
bool StartsWithWrittenTag(const std::vector<uint8_t>& bytes) {
    const auto is = [&](const char* tag) {
        return bytes.size() >= std::strlen(tag) && std::memcmp(bytes.data(), tag, std::strlen(tag)) == 0;
    };
    const auto digit = [&](size_t at) { return at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9'; };
    for (const char* tag : {"TITL", "COMM", "RIPP", "CONV", "YEAR", "TIME", "HDNS", "!V50", "!V60"})
        if (is(tag)) return true;
    for (const char* tag : {"##", "!#", "#!", "TA", "TB", "TC", "TD"})
        if (is(tag) && digit(2)) return true;
    return false;
}

long BranchTarget(const std::vector<uint8_t>& tune, size_t at) {
    const int displacement =
        tune[at + 1] != 0 ? int8_t(tune[at + 1]) : int16_t(uint16_t(tune[at + 2] << 8 | tune[at + 3]));
    return long(at) + 2 + displacement;
}

// The text an offset table's entry i leads to.
std::string TableText(const std::vector<uint8_t>& tag, int32_t i) {
    const size_t at = size_t(tag[4 + 2 * size_t(i)]) << 8 | tag[5 + 2 * size_t(i)];
    if (at >= tag.size()) Fail("a table entry leads out of its tag");
    const void* nul = std::memchr(tag.data() + at, 0, tag.size() - at);
    if (nul == nullptr) Fail("a table text without its end");
    return {reinterpret_cast<const char*>(tag.data() + at), static_cast<const char*>(nul)};
}

void CheckEditing(std::vector<uint8_t> bytes, uint8_t edits) {
    sndh::EditableTune tune;
    if (sndh::ReadEditableTune(std::move(bytes), Path, tune) != PluginSuccess) return;
    sndh::SndhHeaderFields fields = AsShown(tune);
    Edit(fields, edits);
    const sndh::RebuiltTune rebuilt = sndh::RebuildTune(tune, fields);
    if (!rebuilt.Error.empty()) {
        Check(rebuilt.File.empty(), "a refused tune with a file");
        return;
    }
    const std::vector<uint8_t>& file = rebuilt.File;
    const std::vector<uint8_t>& old = tune.Bytes;

    // The player reads the whole header, as the fields give it.
    std::vector<uint8_t> copy = file;
    SndhHeaderLayout layout;
    const SndhHeader read = SndhHeaderParser(copy.data(), copy.size(), Path, &layout);
    Check(layout.Complete, "the player finds no end of the header");
    const size_t endTag = layout.Length - 4;
    Check(endTag <= sndh::HeaderEndWindow, "the header ends beyond the window");
    Check(std::memcmp(file.data() + endTag, "HDNS", 4) == 0, "the end is no HDNS");
    // It searches from the first byte on: none of the tags it takes lies in the entry branches.
    Check(layout.FirstTagAt >= 12, "the player reads a tag from the entry branches");
    Check(read.Title == fields.Title && read.Composer == fields.Composer && read.Ripper == fields.Ripper &&
              read.Converter == fields.Converter && read.Year == fields.Year,
          "a text is read otherwise");
    Check(read.SubtuneCount == fields.Count && layout.Count == fields.Count, "the count is read otherwise");
    Check(read.DefaultSubtune == std::max(fields.DefaultSubtune, 1), "the default subtune is read otherwise");
    const int32_t count = fields.Count;
    if (fields.Timer == 'V') {
        Check(layout.Timer == 'V' && read.ReplayRate == (fields.Frequency == 60 ? 60 : 50),
              "VBL is read otherwise");
    } else {
        Check(layout.Timer == fields.Timer && read.ReplayRate == fields.Frequency,
              "the timer is read otherwise");
    }
    for (int32_t i = 1; i <= count; ++i)
        Check(read.SubtuneTimes[i] == fields.Times[size_t(i)], "a play time is read otherwise");

    // The music and what follows it, unchanged and where the entries lead.
    const size_t start = rebuilt.HeaderLength;
    Check(start >= layout.Length && start - layout.Length <= 1, "the header's length");
    Check(file.size() - start == old.size() - tune.Layout.Length &&
              std::equal(old.begin() + long(tune.Layout.Length), old.end(), file.begin() + long(start)),
          "the music is not what it was");
    for (size_t entry = 0; entry < 12; entry += 4) {
        if (old[entry] != 0x60) continue;
        Check(BranchTarget(file, entry) - long(start) == BranchTarget(old, entry) - long(tune.Layout.Length),
              "an entry leads elsewhere");
    }

    // The kept tags: none of them one the editor writes, in the old order, tables for the new
    // count; frame counts agree with the play times.
    const uint32_t rate = sndh::FramesPerSecond(fields.Timer, fields.Frequency);
    const sndh::OtherTags kept = sndh::ReadOtherTags(file, endTag, count);
    Check(sndh::WrittenTagIn(kept.Rest).empty(), "a written tag kept in the rest");
    // Frame counts the editor could not read would give lengths of their own beside the play times.
    static constexpr char Frames[] = "FRMS";
    Check(std::search(kept.Rest.begin(), kept.Rest.end(), Frames, Frames + 4) == kept.Rest.end(),
          "frame counts kept in the rest");
    // The rest may have gained a padding byte before the header's end.
    std::vector<uint8_t> rest = kept.Rest;
    if (rest.size() == tune.Others.Rest.size() + 1 && rest.back() == 0) rest.pop_back();
    Check(rest == tune.Others.Rest, "the rest is not what it was");
    std::vector<const sndh::OtherTag*> before, after;
    for (const sndh::OtherTag& tag : tune.Others.Tags)
        if (tag.Kind != sndh::OtherTag::Form::Frames) before.push_back(&tag);
    bool frames = false;
    for (const sndh::OtherTag& tag : kept.Tags) {
        Check(!StartsWithWrittenTag(tag.Bytes), "a written tag kept");
        if (tag.Kind != sndh::OtherTag::Form::Frames) {
            after.push_back(&tag);
            continue;
        }
        frames = true;
        for (int32_t i = 1; i <= count; ++i) {
            const size_t at = 4 * size_t(i);
            const uint32_t value = uint32_t(tag.Bytes[at]) << 24 | uint32_t(tag.Bytes[at + 1]) << 16 |
                                   uint32_t(tag.Bytes[at + 2]) << 8 | tag.Bytes[at + 3];
            Check(sndh::SecondsOfFrames(value, rate) == fields.Times[size_t(i)], "frames and time disagree");
            // A frame count that gave its time at this rate is kept.
            if (size_t(i) <= tune.Others.Frames.size() &&
                sndh::SecondsOfFrames(tune.Others.Frames[size_t(i) - 1], rate) == fields.Times[size_t(i)])
                Check(value == tune.Others.Frames[size_t(i) - 1], "a frame count that agreed changed");
        }
    }
    Check(before.size() == after.size(), "a kept tag lost or gained");
    const int32_t oldCount = tune.Others.Count;
    for (size_t t = 0; t < before.size(); ++t) {
        Check(before[t]->Kind == after[t]->Kind, "a kept tag read as another");
        if (before[t]->Kind == sndh::OtherTag::Form::Fixed || count == oldCount) {
            Check(before[t]->Bytes == after[t]->Bytes, "a kept tag changed");
            continue;
        }
        Check(std::equal(before[t]->Bytes.begin(), before[t]->Bytes.begin() + 4, after[t]->Bytes.begin()),
              "a table renamed");
        for (int32_t i = 0; i < count; ++i)
            Check(TableText(after[t]->Bytes, i) == (i < oldCount ? TableText(before[t]->Bytes, i) : ""),
                  "a table leads to another text");
    }
    // Frame counts are left out only for the header to fit, and where that loses fractions of a
    // second the user is asked first.
    if (!tune.Others.Frames.empty() && !frames) {
        bool exact = true;
        for (int32_t i = 1; i <= count; ++i) {
            const bool agreed =
                size_t(i) <= tune.Others.Frames.size() &&
                sndh::SecondsOfFrames(tune.Others.Frames[size_t(i) - 1], rate) == fields.Times[size_t(i)];
            if (agreed && tune.Others.Frames[size_t(i) - 1] != uint32_t(fields.Times[size_t(i)]) * rate)
                exact = false;
        }
        Check(exact || !rebuilt.LeftOut.empty(), "frame counts left out without a word");
    } else {
        Check(rebuilt.LeftOut.empty(), "a question where nothing is left out");
    }

    // Edited again unchanged, the tune stays as it is.
    sndh::EditableTune again;
    Check(sndh::ReadEditableTune(file, Path, again) == PluginSuccess, "the new tune cannot be edited");
    const sndh::RebuiltTune second = sndh::RebuildTune(again, AsShown(again));
    Check(second.Error.empty() && second.File == file, "a second unchanged edit changes the tune");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckReading(data, size);
    if (size == 0) return 0;

    std::vector<uint8_t> bytes(data, data + size);
    const int32_t unpacked = IceDepack(bytes.data(), bytes.size(), nullptr, 0, false);
    if (unpacked != IceNotPacked) {
        if (unpacked < 0 || uint32_t(unpacked) >= sndh::InfoSizeLimit) return 0;
        std::vector<uint8_t> contents(static_cast<size_t>(unpacked));
        if (IceDepack(bytes.data(), bytes.size(), contents.data(), contents.size(), true) != unpacked)
            return 0;
        bytes = std::move(contents);
    }
    CheckEditing(std::move(bytes), data[size - 1]);
    return 0;
}
