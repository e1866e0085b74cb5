// Rewriting SNDH headers: the new header, the rest of the tune behind it, the entry branches
// moved with the code, and the file replaced only when the new one is complete.
#include "plugins/sndh/SndhHeaderEdit.h"

#include "TestFiles.h"
#include "tests/support/SmallFileSystem.h"

#include "plugins/common/PluginInterface.h"
#include "plugins/sndh/IceDepack.h"
#include "plugins/sndh/SndhLoader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/resource.h>

namespace {

using sndh::SndhHeaderFields;

// A tune: the three entries, then the header from "SNDH" to its end, then code. The code is a
// numbered sequence, so that every byte of it says where it came from.
std::vector<uint8_t> Tune(const std::vector<uint8_t>& entries, const std::string& header,
                          size_t codeLength = 64) {
    std::vector<uint8_t> tune = entries;
    tune.insert(tune.end(), header.begin(), header.end());
    for (size_t i = 0; i < codeLength; ++i) tune.push_back(uint8_t(0x80 + i));
    return tune;
}

// Word branches from each entry to the given offsets of the tune.
std::vector<uint8_t> Branches(std::initializer_list<int> targets) {
    std::vector<uint8_t> entries;
    for (int target : targets) {
        const int displacement = target - int(entries.size() + 2);
        for (uint8_t byte : {uint8_t(0x60), uint8_t(0), uint8_t(displacement >> 8), uint8_t(displacement)})
            entries.push_back(byte);
    }
    return entries;
}

// Where a branch entry at offset at leads to: short, word, or nowhere (-1).
long BranchTarget(const std::vector<uint8_t>& file, size_t at) {
    if (file[at] != 0x60) return -1;
    const int displacement =
        file[at + 1] != 0 ? int8_t(file[at + 1]) : int16_t(file[at + 2] << 8 | file[at + 3]);
    return long(at) + 2 + displacement;
}

std::string Text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

const std::string CompleteHeader =
    std::string("SNDHTITLShort\0COMMSomeone\0##03\0TC50\0TIME\0\x10\0\x20\0\x30HDNS", 50);

SndhHeaderFields FieldsOf(const std::string& title, int count = 3) {
    SndhHeaderFields fields;
    fields.Title = title;
    fields.Composer = "Someone";
    fields.Count = count;
    fields.DefaultSubtune = 1;
    fields.Timer = 'C';
    fields.Frequency = 50;
    return fields;
}

// Reads the tune's layout as the editor does, from a file.
sndh::EditableTune Editable(const QTemporaryDir& dir, const std::vector<uint8_t>& bytes) {
    const std::string path = dir.filePath("tune.sndh").toStdString();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    sndh::EditableTune tune;
    EXPECT_EQ(sndh::ReadEditableTune(path, tune), PluginSuccess);
    return tune;
}

} // namespace

TEST(SndhHeaderRewrite, WritesEveryTagInItsOrder) {
    SndhHeaderFields fields = FieldsOf("T\xE4tel"); // umlauts go to the Atari ST set
    fields.Year = "1990";
    fields.Count = 2;
    fields.DefaultSubtune = 2;
    fields.Times[1] = 0x0102;
    fields.Times[2] = 75;
    EXPECT_EQ(Text(sndh::HeaderBytes(fields)),
              std::string("SNDHTITLT\x84tel\0COMMSomeone\0RIPP\0CONV\0YEAR1990\0##02\0!#02\0TC50\0"
                          "TIME\x01\x02\0\x4BHDNS",
                          72));
    fields.Timer = 'V';
    fields.DefaultSubtune = 0; // none chosen
    const std::string vbl = Text(sndh::HeaderBytes(fields));
    EXPECT_NE(vbl.find(std::string("!#01\0!V50\0", 10)), std::string::npos) << vbl;
    fields.Timer = 'A';
    fields.Frequency = 1;
    EXPECT_NE(Text(sndh::HeaderBytes(fields)).find(std::string("TA01\0", 5)), std::string::npos);
    fields.Timer = 0; // no timer chosen: no tag
    const std::string none = Text(sndh::HeaderBytes(fields));
    EXPECT_EQ(none.find("TA"), std::string::npos);
    EXPECT_EQ(none.find("!V"), std::string::npos);
}

TEST(SndhHeaderRewrite, MovesTheEntryBranchesWithTheCode) {
    QTemporaryDir dir;
    const size_t oldLength = 12 + CompleteHeader.size(); // 62
    const std::vector<uint8_t> old =
        Tune(Branches({int(oldLength), int(oldLength) + 10, int(oldLength) + 20}), CompleteHeader);
    const sndh::EditableTune tune = Editable(dir, old);
    ASSERT_EQ(tune.Layout.Length, oldLength);

    const sndh::RebuiltTune rebuilt =
        sndh::RebuildTune(tune.Bytes, tune.Layout.Length, FieldsOf("Twenty-five letters long!"));
    ASSERT_TRUE(rebuilt.Error.empty()) << rebuilt.Error;
    const std::vector<uint8_t>& file = rebuilt.File;
    const size_t newLength = rebuilt.HeaderLength;
    EXPECT_EQ(newLength % 2, 0u);
    EXPECT_EQ(Text(file).substr(12, 4), "SNDH");
    EXPECT_EQ(Text(file).substr(newLength - 4, 4), "HDNS");
    // Everything behind the header is the old tune's, as it was: nothing is added at the end.
    ASSERT_EQ(file.size() - newLength, old.size() - oldLength);
    EXPECT_TRUE(std::equal(old.begin() + long(oldLength), old.end(), file.begin() + long(newLength)));
    for (size_t entry = 0; entry < 12; entry += 4) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(BranchTarget(file, entry) - long(newLength), BranchTarget(old, entry) - long(oldLength));
    }
    // The title grew by 20 letters; RIPP, CONV, YEAR and "!#01" are new (20 bytes).
    EXPECT_EQ(newLength - oldLength, 40u);
}

TEST(SndhHeaderRewrite, TurnsShortBranchesIntoWordBranchesAndLeavesOtherEntries) {
    QTemporaryDir dir;
    const size_t oldLength = 12 + CompleteHeader.size();
    // bra.s to the code, then rts/nop and a jmp that are no branches.
    const std::vector<uint8_t> entries = {
        0x60, uint8_t(oldLength + 6 - 2), 0x4E, 0x71, 0x4E, 0x75, 0x4E, 0x71, 0x4E, 0xF9, 0x00, 0x01};
    const std::vector<uint8_t> old = Tune(entries, CompleteHeader);
    const sndh::EditableTune tune = Editable(dir, old);
    const sndh::RebuiltTune rebuilt =
        sndh::RebuildTune(tune.Bytes, tune.Layout.Length, FieldsOf("A longer title"));
    ASSERT_TRUE(rebuilt.Error.empty()) << rebuilt.Error;
    const std::vector<uint8_t>& file = rebuilt.File;
    const size_t newLength = rebuilt.HeaderLength;
    EXPECT_EQ(file[1], 0); // now a word branch
    EXPECT_EQ(BranchTarget(file, 0), long(newLength) + 6);
    EXPECT_EQ(file[BranchTarget(file, 0)], old[oldLength + 6]);
    EXPECT_TRUE(std::equal(old.begin() + 4, old.begin() + 12, file.begin() + 4));
}

TEST(SndhHeaderRewrite, AnOldHeaderWithoutEndTagEndsAfterItsLastTag) {
    QTemporaryDir dir;
    // No "HDNS": the header ends after "TC50" and its NUL (offset 37), rounded up to 38.
    const std::string header("SNDHTITLOld\0COMMWho\0TC50\0", 25);
    const std::vector<uint8_t> old = Tune(Branches({38, 40, 42}), header);
    const sndh::EditableTune tune = Editable(dir, old);
    EXPECT_FALSE(tune.Layout.Complete);
    EXPECT_EQ(tune.Layout.Length, 38u);
    const sndh::RebuiltTune rebuilt = sndh::RebuildTune(tune.Bytes, tune.Layout.Length, FieldsOf("Old"));
    ASSERT_TRUE(rebuilt.Error.empty());
    const std::vector<uint8_t>& file = rebuilt.File;
    const size_t newLength = rebuilt.HeaderLength;
    ASSERT_EQ(file.size() - newLength, old.size() - 38);
    EXPECT_TRUE(std::equal(old.begin() + 38, old.end(), file.begin() + long(newLength)));
    EXPECT_EQ(BranchTarget(file, 0), long(newLength));
}

TEST(SndhHeaderRewrite, KeepsTheCodeOnEvenAddressesBehindAnOddHeader) {
    QTemporaryDir dir;
    // "HDNS" at an odd offset, one padding byte before the code (as in some shared tunes).
    const std::string header("SNDHTITLOdd\0TC50\0HDNS\0", 22);
    const std::vector<uint8_t> old = Tune(Branches({34, 36, 38}), header);
    const sndh::EditableTune tune = Editable(dir, old);
    ASSERT_EQ(tune.Layout.Length, 33u);
    for (const char* title : {"Odd", "Even", "Longer title"}) {
        SCOPED_TRACE(title);
        const sndh::RebuiltTune rebuilt = sndh::RebuildTune(tune.Bytes, tune.Layout.Length, FieldsOf(title));
        ASSERT_TRUE(rebuilt.Error.empty());
        EXPECT_EQ(BranchTarget(rebuilt.File, 0) % 2, 0);
        EXPECT_EQ(rebuilt.File[size_t(BranchTarget(rebuilt.File, 0))], old[34]);
    }
}

TEST(SndhHeaderRewrite, RefusesWhatCannotBeWrittenSoundly) {
    QTemporaryDir dir;
    const size_t oldLength = 12 + CompleteHeader.size();
    // A tune that just fits with one title and would outgrow the memory a tune may take with
    // a longer one.
    const size_t newLength = 12 + sndh::HeaderBytes(FieldsOf("Short")).size();
    const std::vector<uint8_t> large = Tune(Branches({int(oldLength), int(oldLength), int(oldLength)}),
                                            CompleteHeader, sndh::InfoSizeLimit - 1 - newLength);
    EXPECT_EQ(sndh::RebuildTune(large, oldLength, FieldsOf("Short")).File.size(), sndh::InfoSizeLimit - 1);
    const sndh::RebuiltTune tooLarge = sndh::RebuildTune(large, oldLength, FieldsOf("Short!"));
    EXPECT_TRUE(tooLarge.File.empty());
    EXPECT_NE(tooLarge.Error.find("524287"), std::string::npos) << tooLarge.Error;
    // A branch that the header's growth would carry out of reach.
    std::vector<uint8_t> far =
        Tune(Branches({int(oldLength), int(oldLength), 0x7FF0}), CompleteHeader, 0x8000);
    EXPECT_FALSE(sndh::RebuildTune(far, oldLength, FieldsOf("Much, much longer than before")).Error.empty());
    // Counts beyond the 99 subtunes a header holds.
    EXPECT_FALSE(sndh::RebuildTune(far, oldLength, FieldsOf("Short", 100)).Error.empty());
    EXPECT_FALSE(sndh::RebuildTune(far, oldLength, FieldsOf("Short", 0)).Error.empty());
}

TEST(SndhHeaderEditFile, ReadsPlainAndPackedTunesAndRefusesOthers) {
    sndh::EditableTune tune;
    ASSERT_EQ(sndh::ReadEditableTune(TestData("sndh/ice/Mad_Max__Jinks_Sid.ice.sndh"), tune), PluginSuccess);
    EXPECT_EQ(tune.Bytes.size(), 5360u); // unpacked
    EXPECT_EQ(tune.Header.Title, "Jinks - Sid");
    EXPECT_EQ(tune.Layout.Count, 2);
    ASSERT_EQ(sndh::ReadEditableTune(TestData("sndh/plain/Dunn__Operation_Thunderbolt.sndh"), tune),
              PluginSuccess);
    EXPECT_EQ(tune.Bytes, ReadFile(TestData("sndh/plain/Dunn__Operation_Thunderbolt.sndh")));
    EXPECT_EQ(tune.Layout.Length, 132u);
    EXPECT_EQ(tune.Layout.Timer, 'C');
    EXPECT_EQ(tune.Layout.TimerValue, 50);

    EXPECT_EQ(sndh::ReadEditableTune(TestData("sndh/plain/EiA__DMA_Talk_Talk_2_Main.sndh"), tune),
              PluginFileTooLarge);
    EXPECT_EQ(sndh::ReadEditableTune(TestData("sndh/plain/missing.sndh"), tune), PluginFileNotFound);
    EXPECT_EQ(sndh::ReadEditableTune(TestData("whittaker/beast1.title.dw"), tune), PluginTagMissing);
}

TEST(SndhHeaderEditFile, AFailedWriteKeepsTheOriginal) {
    QTemporaryDir dir;
    const std::vector<uint8_t> original = ReadFile(TestData("sndh/plain/Tao__Steps_Flow.sndh"));
    const std::string path = dir.filePath("tune.sndh").toStdString();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(original.data()), std::streamsize(original.size()));
    sndh::EditableTune tune;
    ASSERT_EQ(sndh::ReadEditableTune(path, tune), PluginSuccess);

    // A disk that takes no more than 1000 bytes per file: the new tune cannot be written.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const sndh::SaveResult result = sndh::SaveEditedTune(tune, FieldsOf("New title"), path, {});
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);

    EXPECT_EQ(result.Outcome, sndh::SaveOutcome::NotWritten);
    EXPECT_NE(result.Message.find("has not been changed"), std::string::npos) << result.Message;
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path().toStdString()), {}),
              1); // no leftovers

    // A file in place of its folder: nothing can be written there either.
    const std::string blocked = path + "/tune.sndh";
    EXPECT_EQ(sndh::SaveEditedTune(tune, FieldsOf("New title"), blocked, {}).Outcome,
              sndh::SaveOutcome::NotWritten);
    EXPECT_EQ(ReadFile(path), original);

    // And with room, the file is replaced.
    EXPECT_EQ(sndh::SaveEditedTune(tune, FieldsOf("New title"), path, {}).Outcome, sndh::SaveOutcome::Saved);
    EXPECT_NE(Text(ReadFile(path)).find(std::string("TITLNew title\0", 14)), std::string::npos);
}

namespace {

// The kept tags of a header as text, one per line, for comparing and for messages.
std::string Listed(const sndh::OtherTags& tags) {
    std::string list;
    for (const sndh::OtherTag& tag : tags.Tags) list += Text(tag.Bytes) + '\n';
    if (!tags.Rest.empty()) list += std::string(tags.RestOdd ? "rest (odd): " : "rest: ") + Text(tags.Rest);
    return list;
}

// A tune with three subtunes and the given tags between its timer and "HDNS".
std::vector<uint8_t> TuneWithTags(const std::string& tags) {
    const std::string header = std::string("SNDHTITLThree\0##03\0TC50\0", 24) + tags +
                               std::string(tags.size() % 2, '\0') + "HDNS" + std::string(2, '\0');
    const int code = int(12 + header.size());
    return Tune(Branches({code, code, code}), header);
}

// Where the header of an unpacked tune ends ("HDNS"), or 0.
size_t HeaderEnd(const std::vector<uint8_t>& tune) {
    const size_t at = Text(tune).find("HDNS");
    return at == std::string::npos ? 0 : at;
}

} // namespace

// Tags the editor does not write are carried into the new header byte for byte: each one it can
// delimit by itself, the header from one it cannot delimit on as a whole, at the old parity.
TEST(SndhHeaderOtherTags, KeptAsTheyWereBeforeTheEndTag) {
    const std::string names("!#SN\0\x0A\0\x0C\0\x0E"
                            "A\0B\0Cee\0",
                            18);                                     // three names behind the table
    const std::string flags("FLAG\0\x0A\0\x0C\0\x0Ey\0e\0ay\0", 17); // flags per subtune
    static const struct {
        const char* Name;
        std::string Tags;
        std::string Kept; // as Listed gives it
    } Cases[] = {
        {"names and flags", names + flags, names + '\n' + flags + '\n'},
        {"flags for all, frames", std::string("FLAG~ey\0FRMS\0\0\x1b\xc0\0\0\0\0\0\0\0\0", 24),
         std::string("FLAG~ey\0\nFRMS\0\0\x1b\xc0\0\0\0\0\0\0\0\0\n", 26)},
        {"a tag it does not know", std::string("FLAG~y\0XTRA\x01\x02\0", 14),
         std::string("FLAG~y\0\nrest (odd): XTRA\x01\x02\0", 27)},
        {"names leading out of the header", std::string("!#SN\0\x0A\0\x0C\x01\0A\0B\0", 14),
         std::string("rest: !#SN\0\x0A\0\x0C\x01\0A\0B\0", 20)},
    };
    QTemporaryDir dir;
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<uint8_t> old = TuneWithTags(c.Tags);
        const sndh::EditableTune tune = Editable(dir, old);
        EXPECT_EQ(Listed(tune.Others), c.Kept);

        SndhHeaderFields fields = FieldsOf("A different title", 3);
        std::copy(std::begin(tune.Header.SubtuneTimes), std::end(tune.Header.SubtuneTimes),
                  fields.Times.begin());
        const sndh::RebuiltTune rebuilt = sndh::RebuildTune(tune, fields);
        ASSERT_TRUE(rebuilt.Error.empty()) << rebuilt.Error;
        const std::vector<uint8_t>& file = rebuilt.File;
        const size_t end = HeaderEnd(file);
        EXPECT_EQ(end % 2, 0u);
        const sndh::OtherTags kept = sndh::ReadOtherTags(file, end, 3);
        EXPECT_EQ(Listed(kept), c.Kept);
        if (!kept.Rest.empty()) {
            EXPECT_EQ(Text(file).find(Text(kept.Rest)) % 2, tune.Others.RestOdd ? 1u : 0u);
        }
        // The code behind the header and the branches into it are as before.
        EXPECT_EQ(BranchTarget(file, 0), long(end) + 6);
        EXPECT_TRUE(
            std::equal(old.begin() + long(HeaderEnd(old)) + 4, old.end(), file.begin() + long(end) + 4));
    }
}

// Per-subtune tables follow the count: the subtunes that remain keep their entries, a new one gets
// an empty text and no frames unless it is given a time; frames follow a time that is changed.
TEST(SndhHeaderOtherTags, TablesAndFramesFollowTheCountAndTimes) {
    QTemporaryDir dir;
    const std::string tags("!#SN\0\x0A\0\x0C\0\x0E"
                           "A\0B\0Cee\0FRMS\0\0\x01\x2C\0\0\0\x64\0\0\0\0",
                           34);
    const sndh::EditableTune tune = Editable(dir, TuneWithTags(tags));
    // 300 and 100 frames at 50 Hz; the third subtune has no time.
    EXPECT_EQ(tune.Header.SubtuneTimes[1], 6);
    EXPECT_EQ(tune.Header.SubtuneTimes[2], 2);
    EXPECT_EQ(tune.Header.SubtuneTimes[3], 0);

    // The subtune name each entry of the table leads to, and the frame counts.
    const auto names = [](const std::vector<uint8_t>& file, int count) {
        const sndh::OtherTags kept = sndh::ReadOtherTags(file, HeaderEnd(file), count);
        std::string list;
        for (const sndh::OtherTag& tag : kept.Tags) {
            if (tag.Kind != sndh::OtherTag::Form::OffsetTable) continue;
            for (int i = 0; i < count; ++i)
                list += std::string(reinterpret_cast<const char*>(
                            &tag.Bytes[size_t(tag.Bytes[4 + 2 * i] << 8 | tag.Bytes[5 + 2 * i])])) +
                        ',';
        }
        for (uint32_t frames : kept.Frames) list += ' ' + std::to_string(frames);
        return list;
    };

    static const struct {
        int Count;
        std::array<uint16_t, 6> Times; // as the user leaves them
        char Timer;
        const char* Expected;
    } Cases[] = {
        {3, {0, 6, 2, 0}, 'C', "A,B,Cee, 300 100 0"},   // nothing changed
        {3, {0, 6, 2, 0}, 'A', "A,B,Cee, 300 100 0"},   // another timer: the frames stay
        {3, {0, 6, 3, 4}, 'C', "A,B,Cee, 300 150 200"}, // changed times
        {5, {0, 6, 2, 0, 0, 7}, 'C', "A,B,Cee,,, 300 100 0 0 350"},
        {2, {0, 6, 2}, 'C', "A,B, 300 100"},
        {1, {0, 9}, 'V', "A, 450"},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.Expected);
        SndhHeaderFields fields = FieldsOf("Three", c.Count);
        fields.Timer = c.Timer;
        std::copy(c.Times.begin(), c.Times.end(), fields.Times.begin());
        const sndh::RebuiltTune rebuilt = sndh::RebuildTune(tune, fields);
        ASSERT_TRUE(rebuilt.Error.empty()) << rebuilt.Error;
        EXPECT_EQ(names(rebuilt.File, c.Count), c.Expected);
    }
}

// The default subtune is also described as "#!": the editor shows it from there when the header
// has no "!#", and writes it once, as "!#".
TEST(SndhHeaderOtherTags, ADefaultSubtuneSpeltTheOtherWay) {
    QTemporaryDir dir;
    static const struct {
        std::string Tags;
        int32_t Shown;
    } Cases[] = {{std::string("#!02\0FLAG~y\0", 12), 2}, {std::string("!#03\0#!02\0FLAG~y\0", 17), 3}};
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.Tags);
        const sndh::EditableTune tune = Editable(dir, TuneWithTags(c.Tags));
        EXPECT_EQ(tune.Header.DefaultSubtune, c.Shown);
        EXPECT_EQ(Listed(tune.Others), std::string("FLAG~y\0\n", 8));
        SndhHeaderFields fields = FieldsOf("Three", 3);
        fields.DefaultSubtune = tune.Header.DefaultSubtune;
        const std::string file = Text(sndh::RebuildTune(tune, fields).File);
        EXPECT_NE(file.find("!#0" + std::to_string(c.Shown)), std::string::npos);
        EXPECT_EQ(file.find("#!"), std::string::npos);
    }
}

namespace {

// The fields as the editor's dialog shows them for a tune, unchanged.
SndhHeaderFields AsShown(const sndh::EditableTune& tune) {
    SndhHeaderFields fields;
    fields.Title = tune.Header.Title;
    fields.Composer = tune.Header.Composer;
    fields.Ripper = tune.Header.Ripper;
    fields.Converter = tune.Header.Converter;
    fields.Year = tune.Header.Year;
    fields.Count = tune.Layout.Count >= 0 ? tune.Layout.Count : 1;
    fields.DefaultSubtune = tune.Header.DefaultSubtune;
    fields.Timer = tune.Layout.Timer;
    fields.Frequency = tune.Layout.TimerValue;
    std::copy(std::begin(tune.Header.SubtuneTimes), std::end(tune.Header.SubtuneTimes), fields.Times.begin());
    return fields;
}

// The header of a tune as the player reads it.
SndhHeader PlayerReading(const std::vector<uint8_t>& tune, SndhHeaderLayout* layout = nullptr) {
    std::vector<uint8_t> copy = tune;
    return SndhHeaderParser(copy.data(), copy.size(), "/music/Someone/tune.sndh", layout);
}

void AppendBytes(std::string& to, std::initializer_list<uint32_t> values, int width) {
    for (uint32_t value : values)
        for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) to.push_back(char(value >> shift));
}

// A tune in the shape of the game rips with dozens of subtunes: timer C at 60 Hz, a table of
// flags with an entry per subtune, the frame counts framesOf(1..count) and no play times.
std::vector<uint8_t> ManySubtunes(int count, const std::function<uint32_t(int)>& framesOf) {
    std::string header("SNDHTITLRosella\0COMMSomeone\0YEAR1988\0", 37);
    header += "##" + std::to_string(count) + std::string(1, '\0') + std::string("TC60\0", 5);
    if (header.size() % 2 != 0) header.push_back('\0');
    header += "FLAG";
    for (int i = 0; i < count; ++i) AppendBytes(header, {uint32_t(4 + 2 * count)}, 2);
    header += std::string("y\0", 2);
    header += "FRMS";
    for (int i = 1; i <= count; ++i) AppendBytes(header, {framesOf(i)}, 4);
    header += "HDNS";
    const int code = int(12 + header.size());
    return Tune(Branches({code, code + 2, code + 4}), header);
}

// The bytes of the tune behind its header, from the offset its first entry leads to.
std::vector<uint8_t> Music(const std::vector<uint8_t>& tune) {
    return {tune.begin() + BranchTarget(tune, 0), tune.end()};
}

void WriteTo(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

// A header that the play times would carry beyond the bytes in which the player looks for its
// end: the frame counts are left out (the play times give them to the second), asking first
// where they hold fractions of a second; where even that does not fit, nothing is written.
TEST(SndhHeaderWindow, AHeaderThatWouldOutgrowTheWindowLeavesOutTheFramesOrIsRefused) {
    static const struct {
        const char* Name;
        uint32_t (*Frames)(int subtune);
        const char* Asks; // the subtunes named in the question; none when nothing is lost
    } Cases[] = {
        {"frames of whole seconds", [](int i) { return uint32_t(60 * (60 + i)); }, nullptr},
        {"frames with fractions of a second",
         [](int i) { return uint32_t(60 * (60 + i) + (i % 31 == 0 ? 17 : 0)); },
         "subtunes 31 and 62 cannot be kept"},
    };
    QTemporaryDir dir;
    const std::string path = dir.filePath("tune.sndh").toStdString();
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<uint8_t> old = ManySubtunes(63, c.Frames);
        WriteTo(path, old);
        sndh::EditableTune tune;
        ASSERT_EQ(sndh::ReadEditableTune(path, tune), PluginSuccess);
        SndhHeaderLayout oldLayout;
        EXPECT_EQ(PlayerReading(old, &oldLayout).Year, "1988");
        ASSERT_TRUE(oldLayout.Complete);
        const SndhHeaderFields fields = AsShown(tune);
        EXPECT_EQ(fields.Times[31], 91);

        const sndh::RebuiltTune rebuilt = sndh::RebuildTune(tune, fields);
        ASSERT_EQ(rebuilt.Error, "");
        if (c.Asks != nullptr) {
            EXPECT_NE(rebuilt.LeftOut.find(c.Asks), std::string::npos) << rebuilt.LeftOut;
            EXPECT_NE(rebuilt.LeftOut.find("FRMS"), std::string::npos) << rebuilt.LeftOut;
            // Not agreed to: the file stays as it was.
            EXPECT_EQ(sndh::SaveEditedTune(tune, fields, path, {}, [](const std::string&) { return false; })
                          .Outcome,
                      sndh::SaveOutcome::Declined);
            EXPECT_EQ(sndh::SaveEditedTune(tune, fields, path, {}).Outcome, sndh::SaveOutcome::Declined);
            EXPECT_EQ(ReadFile(path), old);
        } else {
            EXPECT_EQ(rebuilt.LeftOut, "");
        }
        ASSERT_EQ(
            sndh::SaveEditedTune(tune, fields, path, {}, [](const std::string&) { return true; }).Outcome,
            sndh::SaveOutcome::Saved);
        const std::vector<uint8_t> saved = ReadFile(path);
        EXPECT_EQ(saved, rebuilt.File);

        // The player reads the whole header: year, count, rate and every play time as shown.
        SndhHeaderLayout layout;
        const SndhHeader read = PlayerReading(saved, &layout);
        EXPECT_TRUE(layout.Complete);
        EXPECT_LE(layout.Length - 4, sndh::HeaderEndWindow);
        EXPECT_EQ(read.Title, "Rosella");
        EXPECT_EQ(read.Year, "1988");
        EXPECT_EQ(read.SubtuneCount, 63);
        EXPECT_EQ(read.ReplayRate, 60);
        EXPECT_TRUE(std::equal(read.SubtuneTimes + 1, read.SubtuneTimes + 64, fields.Times.begin() + 1));
        // The flags are kept, the frame counts left out, the music as it was.
        const sndh::OtherTags kept = sndh::ReadOtherTags(saved, layout.Length - 4, 63);
        ASSERT_EQ(kept.Tags.size(), 1u);
        EXPECT_EQ(kept.Tags[0], tune.Others.Tags[0]);
        EXPECT_TRUE(kept.Frames.empty());
        EXPECT_EQ(Music(saved), Music(old));
    }

    // Longer texts leave no room for the flags even without the frame counts.
    const std::vector<uint8_t> old = ManySubtunes(63, Cases[0].Frames);
    WriteTo(path, old);
    sndh::EditableTune tune;
    ASSERT_EQ(sndh::ReadEditableTune(path, tune), PluginSuccess);
    SndhHeaderFields fields = AsShown(tune);
    fields.Title = fields.Composer = fields.Ripper = fields.Converter = std::string(64, 'x');
    const sndh::SaveResult result =
        sndh::SaveEditedTune(tune, fields, path, {}, [](const std::string&) { return true; });
    EXPECT_EQ(result.Outcome, sndh::SaveOutcome::Refused);
    EXPECT_NE(result.Message.find("cannot be kept: \"FLAG\" and \"FRMS\""), std::string::npos)
        << result.Message;
    EXPECT_NE(result.Message.find("The file has not been changed."), std::string::npos) << result.Message;
    EXPECT_EQ(ReadFile(path), old);
}

// A tune whose header just fits with its frame counts: a subtune more leaves them out, as they
// are whole seconds; the player reads the new count and every play time.
TEST(SndhHeaderWindow, ASubtuneAddedToAFullHeaderLeavesOutTheFrames) {
    const auto seconds = [](int i) { return uint32_t(60 * (60 + i)); };
    QTemporaryDir dir;
    const sndh::EditableTune tune = Editable(dir, ManySubtunes(52, seconds));
    SndhHeaderFields fields = AsShown(tune);
    const sndh::RebuiltTune unchanged = sndh::RebuildTune(tune, fields);
    ASSERT_EQ(unchanged.Error, "");
    SndhHeaderLayout layout;
    PlayerReading(unchanged.File, &layout);
    EXPECT_EQ(sndh::ReadOtherTags(unchanged.File, layout.Length - 4, 52).Frames.size(), 52u);

    fields.Count = 53;
    fields.Times[53] = 100;
    const sndh::RebuiltTune added = sndh::RebuildTune(tune, fields);
    ASSERT_EQ(added.Error, "");
    EXPECT_EQ(added.LeftOut, "");
    const SndhHeader read = PlayerReading(added.File, &layout);
    ASSERT_TRUE(layout.Complete);
    EXPECT_EQ(read.SubtuneCount, 53);
    EXPECT_EQ(read.Year, "1988");
    EXPECT_TRUE(std::equal(read.SubtuneTimes + 1, read.SubtuneTimes + 54, fields.Times.begin() + 1));
    const sndh::OtherTags kept = sndh::ReadOtherTags(added.File, layout.Length - 4, 53);
    EXPECT_TRUE(kept.Frames.empty());
    ASSERT_EQ(kept.Tags.size(), 1u); // the flags, with an entry for the new subtune
    EXPECT_EQ(kept.Tags[0].Bytes.size(), tune.Others.Tags[0].Bytes.size() + 2 + 1);
}

// not rewritten: the tags between the comment and that end would be lost.
TEST(SndhHeaderWindow, AHeaderWhoseEndLiesBeyondTheWindowIsLeftAsItWas) {
    std::string header = "SNDHTITLLong\0COMM" + std::string(6000, 'w') + std::string("\0##05\0TC50\0", 11);
    header[12] = 0; // the NUL behind the title
    if (header.size() % 2 != 0) header.push_back('\0');
    header += std::string("TIME\0\x0A\0\x14\0\x1E\0\x28\0\x32HDNS", 18);
    const int code = int(12 + header.size());
    const std::vector<uint8_t> old = Tune(Branches({code, code, code}), header);
    QTemporaryDir dir;
    const std::string path = dir.filePath("tune.sndh").toStdString();
    WriteTo(path, old);
    sndh::EditableTune tune;
    ASSERT_EQ(sndh::ReadEditableTune(path, tune), PluginSuccess);
    EXPECT_EQ(tune.HiddenEnd, size_t(code));
    for (const bool changed : {false, true}) {
        SndhHeaderFields fields = AsShown(tune);
        if (changed) fields.Composer = "Someone";
        const sndh::SaveResult result = sndh::SaveEditedTune(tune, fields, path, {});
        EXPECT_EQ(result.Outcome, sndh::SaveOutcome::Refused);
        EXPECT_NE(result.Message.find("HDNS at byte " + std::to_string(code - 4)), std::string::npos)
            << result.Message;
        EXPECT_NE(result.Message.find("cannot be kept"), std::string::npos) << result.Message;
        EXPECT_EQ(ReadFile(path), old);
    }
}

// A text the tune gives longer than the player shows it stays whole while it is left as it was;
// an edited one is written as the field holds it.
TEST(SndhHeaderWindow, ATextLongerThanThePlayerShowsStaysWholeUnlessEdited) {
    QTemporaryDir dir;
    const std::string ripper = std::string(200, 'r') + " \x84";
    const sndh::EditableTune tune = Editable(dir, TuneWithTags("RIPP" + ripper + std::string(1, '\0')));
    SndhHeaderFields fields = AsShown(tune);
    EXPECT_EQ(fields.Ripper.size(), SndhHeader::MaxTextLength);
    EXPECT_NE(Text(sndh::RebuildTune(tune, fields).File).find("RIPP" + ripper + '\0'), std::string::npos);
    fields.Ripper = "Someone \xE4";
    const sndh::RebuiltTune edited = sndh::RebuildTune(tune, fields);
    EXPECT_NE(Text(edited.File).find(std::string("RIPPSomeone \x84\0", 14)), std::string::npos);
    EXPECT_EQ(PlayerReading(edited.File).Ripper, "Someone \xE4");
}

// The tags the editor writes itself are never kept from the old header, also where they follow a
// tag it does not know; what it keeps cannot change what the player reads from the fields, and a
// play time and its frame count always agree.
TEST(SndhHeaderOtherTags, TagsTheEditorWritesAreNeverKept) {
    static const struct {
        const char* Name;
        std::string Tags;
        std::string Kept; // as Listed gives it
    } Cases[] = {
        {"an old timer behind a tag it does not know", std::string("XTRAsome extra tag\0!V50\0", 24),
         std::string("XTRAsome extra tag\0\n", 20)},
        {"a count of one digit", std::string("XTRAsome extra tag\0##5\0!V50\0", 28),
         std::string("XTRAsome extra tag\0\n", 20)},
        {"frames behind tags it does not know",
         std::string("XTRAsome extra tag\0#!SNxx\0FLAG~ady\0FRMS\0\0\x16\x80\0\0\0\0\0\0\0\0", 51),
         // Subtune 1 at the new rate, and the new time of subtune 3.
         std::string("XTRAsome extra tag\0\n#!SNxx\0\nFLAG~ady\0\nFRMS\0\0\x2C\xEC\0\0\0\0\0\0\x13\x88\n",
                     55)},
    };
    QTemporaryDir dir;
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.Name);
        const sndh::EditableTune tune = Editable(dir, TuneWithTags(c.Tags));
        SndhHeaderFields fields = AsShown(tune);
        fields.Timer = 'C';
        fields.Frequency = 100;
        fields.Times[3] = 50;
        const sndh::RebuiltTune rebuilt = sndh::RebuildTune(tune, fields);
        ASSERT_EQ(rebuilt.Error, "");
        SndhHeaderLayout layout;
        const SndhHeader read = PlayerReading(rebuilt.File, &layout);
        EXPECT_EQ(layout.Timer, 'C');
        EXPECT_EQ(read.ReplayRate, 100);
        EXPECT_EQ(read.SubtuneCount, 3);
        EXPECT_TRUE(std::equal(read.SubtuneTimes + 1, read.SubtuneTimes + 4, fields.Times.begin() + 1));
        const std::string header = Text(rebuilt.File).substr(0, layout.Length);
        EXPECT_EQ(header.find("!V"), std::string::npos) << header;
        EXPECT_EQ(header.find("##5"), std::string::npos) << header;
        EXPECT_EQ(Listed(sndh::ReadOtherTags(rebuilt.File, layout.Length - 4, 3)), c.Kept);
    }

    // 5760 frames at 50 Hz: shown as 115 s, and written so.
    const sndh::EditableTune framed = Editable(dir, TuneWithTags(Cases[2].Tags));
    EXPECT_EQ(framed.Header.SubtuneTimes[1], 115);
    const std::string unchanged = Text(sndh::RebuildTune(framed, AsShown(framed)).File);
    EXPECT_NE(unchanged.find(std::string("TIME\0\x73\0\0\0\0", 10)), std::string::npos);
    EXPECT_NE(unchanged.find(std::string("FRMS\0\0\x16\x80\0\0\0\0\0\0\0\0", 16)), std::string::npos);

    // A kept tag whose text the player would take for the timer.
    const sndh::EditableTune timer = Editable(dir, TuneWithTags(std::string("XTRAplays at TC12\0", 18)));
    SndhHeaderFields fields = AsShown(timer);
    EXPECT_EQ(fields.Timer, 'C');
    fields.Timer = 'A';
    fields.Frequency = 100;
    const sndh::RebuiltTune refused = sndh::RebuildTune(timer, fields);
    EXPECT_TRUE(refused.File.empty());
    EXPECT_EQ(refused.Error,
              "This tag of the old header cannot be kept: \"XTRA\". With it, the player would read "
              "the timer as Timer C at 12 Hz instead of Timer A at 100 Hz from the new header.");
}

namespace {

// A tune of one subtune at Timer C 50 Hz with the given tags between its timer and "HDNS".
std::vector<uint8_t> OneSubtuneWith(const std::string& tags) {
    std::string header = std::string("SNDHTITLOne\0##01\0TC50\0", 22) + tags;
    if (header.size() % 2 != 0) header.push_back('\0');
    header += "HDNS";
    const int code = int(12 + header.size());
    return Tune(Branches({code, code, code}), header);
}

} // namespace

// A block of the old header that the editor cannot delimit (a tag followed by binary bytes) is kept
// whole behind the fields, unless play times lie in it: "TIME", which the editor writes, or "FRMS",
// whose frame counts would stand beside play times the editor could not read from them. Such a
// block is refused, edited or not, and the file stays as it was.
TEST(SndhHeaderOtherTags, ABlockItCannotDelimitIsKeptUnlessPlayTimesLieInIt) {
    const std::string binary("XTRA\x01\x02\x03\xFF", 8);
    static const struct {
        const char* Name;
        std::string Tags;
        const char* Holds; // the tag named in the refusal; none where the block is kept
    } Cases[] = {
        {"binary bytes alone", binary, nullptr},
        {"frames behind them", binary + std::string("FRMS\0\0\x1B\0", 8), "FRMS"}, // 6912 frames: 138 s
        {"times behind them", binary + std::string("TIME\0\x8A", 6), "TIME"},
    };
    QTemporaryDir dir;
    const std::string path = dir.filePath("tune.sndh").toStdString();
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<uint8_t> old = OneSubtuneWith(c.Tags);
        for (const bool edited : {false, true}) {
            WriteTo(path, old);
            sndh::EditableTune tune;
            ASSERT_EQ(sndh::ReadEditableTune(path, tune), PluginSuccess);
            SndhHeaderFields fields = AsShown(tune);
            if (edited) fields.Title = "Another";
            const sndh::SaveResult result = sndh::SaveEditedTune(tune, fields, path, {});
            if (c.Holds == nullptr) {
                ASSERT_EQ(result.Outcome, sndh::SaveOutcome::Saved) << result.Message;
                SndhHeaderLayout layout;
                const std::vector<uint8_t> saved = ReadFile(path);
                EXPECT_EQ(PlayerReading(saved, &layout).Title, fields.Title);
                EXPECT_EQ(Listed(sndh::ReadOtherTags(saved, layout.Length - 4, 1)), Listed(tune.Others));
                continue;
            }
            EXPECT_EQ(result.Outcome, sndh::SaveOutcome::Refused);
            EXPECT_NE(result.Message.find(
                          "cannot be kept: the editor cannot tell where they end, and they hold \"" +
                          std::string(c.Holds) + '"'),
                      std::string::npos)
                << result.Message;
            EXPECT_NE(result.Message.find("The file has not been changed."), std::string::npos)
                << result.Message;
            EXPECT_EQ(ReadFile(path), old);
        }
    }
}

// A frame count stays only where it gives the play time at the rate written; else it follows the
// time (a new rate, or a header whose play time and frames disagreed, where the time is shown).
TEST(SndhHeaderOtherTags, FramesAndPlayTimesNeverDisagree) {
    const std::string frames("FRMS\0\0\x1B\xC0\0\0\x01\x2C\0\0\0\0", 16); // 7104 and 300 frames
    static const struct {
        const char* Name;
        std::string Tags;
        int32_t Frequency;
        const char* Frames; // as written
    } Cases[] = {
        {"unchanged", frames, 50, "7104 300 0"},
        {"a new rate", frames, 100, "14200 600 0"},
        {"a play time that disagreed", std::string("TIME\0\x64\0\0\0\0", 10) + frames, 50, "5000 300 0"},
    };
    QTemporaryDir dir;
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.Name);
        const sndh::EditableTune tune = Editable(dir, TuneWithTags(c.Tags));
        SndhHeaderFields fields = AsShown(tune);
        fields.Frequency = c.Frequency;
        const sndh::RebuiltTune rebuilt = sndh::RebuildTune(tune, fields);
        ASSERT_EQ(rebuilt.Error, "");
        SndhHeaderLayout layout;
        const SndhHeader read = PlayerReading(rebuilt.File, &layout);
        const sndh::OtherTags kept = sndh::ReadOtherTags(rebuilt.File, layout.Length - 4, 3);
        std::string written;
        for (size_t i = 0; i < kept.Frames.size(); ++i) {
            written += (i > 0 ? " " : "") + std::to_string(kept.Frames[i]);
            EXPECT_EQ(sndh::SecondsOfFrames(kept.Frames[i], uint32_t(read.ReplayRate)),
                      read.SubtuneTimes[i + 1]);
        }
        EXPECT_EQ(written, c.Frames);
    }
}

// The player searches the tune from its first byte for tags, so the entry branches in front of
// "SNDH" can spell one that it reads in place of the header's own. The editor writes only behind
// "SNDH" and moves the branches with the code: such a tune is refused, edited or not, and so is a
// new header whose moved branches would spell a tag. The file stays as it was.
TEST(SndhHeaderRewrite, ATagSpeltByTheEntryBranchesIsRefused) {
    const std::string header("SNDHTITLThree!\0##01\0TC50\0\0HDNS", 30); // the code at 42
    // A converter "` " read from a short branch whose displacement is a blank: moved, the branch
    // becomes a word branch, and the converter "`" that the player reads stays as shown.
    const std::vector<uint8_t> converter =
        Tune({0x60, 0x00, 0x00, 0x28, 'C', 'O', 'N', 'V', 0x60, 0x20, 0x00, 0x00}, header);
    const std::vector<uint8_t> timer =
        Tune({0x60, 0x00, 0x00, 0x28, 'T', 'C', '5', '0', 0x00, 0x00, 0x00, 0x00}, header);
    // A branch whose displacement is 0x5440 ("T@"), and "50" behind it: moved by a header 4 bytes
    // longer, it spells "TD50".
    SndhHeaderFields timerD = FieldsOf("Short", 1);
    timerD.Timer = 'D';
    const std::vector<uint8_t> far =
        Tune({0x60, 0x00, 0x54, 0x40, '5', '0', 0x00, 0x00, 0x4E, 0x75, 0x4E, 0x71},
             Text(sndh::HeaderBytes(timerD)), 0x5500);
    const struct {
        const char* Name;
        const std::vector<uint8_t>* Old;
        const char* Title; // as edited; none where it is left as shown
        const char* Says;  // in the refusal; none where it is saved
    } Cases[] = {
        {"a converter, unchanged", &converter, nullptr, "The player reads the tag \"CONV\" at byte 4, among"},
        {"a converter, edited", &converter, "Four", "The player reads the tag \"CONV\" at byte 4, among"},
        {"a timer, unchanged", &timer, nullptr, "The player reads the tag \"TC\" at byte 4, among"},
        {"a timer spelt once moved", &far, "Short!!!!", "would spell the tag \"TD\" at byte 2,"},
        {"a timer not spelt", &far, nullptr, nullptr},
    };
    QTemporaryDir dir;
    const std::string path = dir.filePath("tune.sndh").toStdString();
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.Name);
        WriteTo(path, *c.Old);
        sndh::EditableTune tune;
        ASSERT_EQ(sndh::ReadEditableTune(path, tune), PluginSuccess);
        SndhHeaderFields fields = AsShown(tune);
        if (c.Title != nullptr) fields.Title = c.Title;
        const sndh::SaveResult result = sndh::SaveEditedTune(tune, fields, path, {});
        if (c.Says == nullptr) {
            ASSERT_EQ(result.Outcome, sndh::SaveOutcome::Saved) << result.Message;
            // The player reads the header itself, and a second unchanged Update writes the same.
            const std::vector<uint8_t> saved = ReadFile(path);
            SndhHeaderLayout layout;
            PlayerReading(saved, &layout);
            EXPECT_GE(layout.FirstTagAt, 12u) << layout.FirstTag;
            ASSERT_EQ(sndh::ReadEditableTune(path, tune), PluginSuccess);
            EXPECT_EQ(sndh::RebuildTune(tune, AsShown(tune)).File, saved);
            continue;
        }
        EXPECT_EQ(result.Outcome, sndh::SaveOutcome::Refused);
        EXPECT_NE(result.Message.find(c.Says), std::string::npos) << result.Message;
        EXPECT_NE(result.Message.find("The file has not been changed."), std::string::npos) << result.Message;
        EXPECT_EQ(ReadFile(path), *c.Old);
    }
}

// A packed tune with a second name, saved unpacked on a file system with too little room for it:
// it is written in place, and either whole or not at all. Refused, both names hold the packed
// tune as it was and the message says so; with room, both hold the new tune.
TEST(SndhHeaderEditFile, ATuneWithASecondNameOnAFullDiskIsWrittenWholeOrNotAtAll) {
    const std::vector<uint8_t> packed = ReadFile(TestData("sndh/ice/Gunstick__CPU_Eater.ice.sndh"));
    QTemporaryDir dir;
    const std::string small = dir.filePath("small").toStdString();
    const std::optional<std::string> told = testsupport::inSmallFileSystem(small, "128k", [&] {
        const std::string path = small + "/tune.sndh", other = small + "/second-name.sndh";
        WriteTo(path, packed);
        std::filesystem::create_hard_link(path, other);
        sndh::EditableTune tune;
        if (sndh::ReadEditableTune(path, tune) != PluginSuccess) return std::string("cannot read");
        SndhHeaderFields fields = AsShown(tune);
        fields.Title = "CPU Eater (edited)";
        // 12 KB left: the packed tune would fit, the unpacked one (36,140 bytes) does not.
        const std::string filler = small + "/filler";
        const auto free = [&] { return std::filesystem::space(small).available; };
        WriteTo(filler, std::vector<uint8_t>(size_t(free() - 12 * 1024)));
        std::string report;
        const sndh::SaveResult full = sndh::SaveEditedTune(tune, fields, path, {});
        report += std::to_string(int(full.Outcome)) + "|" + full.Message + "|" +
                  std::to_string(ReadFile(path) == packed) + std::to_string(ReadFile(other) == packed);
        std::filesystem::remove(filler);
        const sndh::SaveResult room = sndh::SaveEditedTune(tune, fields, path, {});
        sndh::EditableTune saved;
        report += "|" + std::to_string(int(room.Outcome)) + "|" +
                  std::to_string(sndh::ReadEditableTune(other, saved) == PluginSuccess &&
                                 saved.Header.Title == fields.Title && ReadFile(path) == ReadFile(other) &&
                                 Music(saved.Bytes) == Music(tune.Bytes));
        return report;
    });
    if (!told) GTEST_SKIP() << "no small file system can be mounted here";
    EXPECT_EQ(*told, std::to_string(int(sndh::SaveOutcome::NotWritten)) + "|The file could not be saved:\n" +
                         small +
                         "/tune.sndh\n(No space left on device)\n\nThe file has not been changed.|11|" +
                         std::to_string(int(sndh::SaveOutcome::Saved)) + "|1");
}

// A file that no longer holds the tune the editor read (another tune copied or moved over it, or
// the file gone) is left as it is, and the message says why; one that holds the same bytes again
// is saved.
TEST(SndhHeaderEditFile, AFileThatIsNoLongerTheTuneReadIsLeftAsItIs) {
    const std::vector<uint8_t> first = ReadFile(TestData("sndh/plain/Tao__Steps_Flow.sndh"));
    const std::vector<uint8_t> second = ReadFile(TestData("sndh/ice/Mad_Max__Jinks_Sid.ice.sndh"));
    QTemporaryDir dir;
    const std::string path = dir.filePath("tune.sndh").toStdString(),
                      elsewhere = dir.filePath("elsewhere.sndh").toStdString();
    const struct {
        const char* Name;
        std::function<void()> Change;
        const char* Why; // none where it is saved
    } Cases[] = {
        {"another tune copied over it", [&] { WriteTo(path, second); }, "it no longer holds what was read"},
        {"another tune moved over it",
         [&] {
             WriteTo(elsewhere, second);
             std::filesystem::rename(elsewhere, path);
         },
         "it no longer holds what was read"},
        {"a tune of the same length copied over it",
         [&] {
             std::vector<uint8_t> same = first;
             same.back() ^= 1;
             WriteTo(path, same);
         },
         "it no longer holds what was read"},
        {"removed", [&] { std::filesystem::remove(path); }, "it is no longer there"},
        {"written anew with the same bytes",
         [&] {
             std::filesystem::remove(path);
             WriteTo(path, first);
         },
         nullptr},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.Name);
        WriteTo(path, first);
        sndh::EditableTune tune;
        ASSERT_EQ(sndh::ReadEditableTune(path, tune), PluginSuccess);
        SndhHeaderFields fields = AsShown(tune);
        fields.Title = "Edited";
        c.Change();
        const bool there = std::filesystem::exists(path);
        const std::vector<uint8_t> before = there ? ReadFile(path) : std::vector<uint8_t>();
        const sndh::SaveResult result = sndh::SaveEditedTune(tune, fields, path, {});
        if (c.Why == nullptr) {
            EXPECT_EQ(result.Outcome, sndh::SaveOutcome::Saved) << result.Message;
            EXPECT_NE(Text(ReadFile(path)).find(std::string("TITLEdited\0", 11)), std::string::npos);
            continue;
        }
        EXPECT_EQ(result.Outcome, sndh::SaveOutcome::NotAsRead);
        EXPECT_EQ(result.Message,
                  "The file is no longer the tune the editor read:\n" + path + "\n(" + c.Why +
                      ")\n\nSomething replaced or changed it while the editor was open. The file "
                      "has been left as it is; open the editor again to edit the tune it holds now.");
        EXPECT_EQ(std::filesystem::exists(path), there);
        if (there) EXPECT_EQ(ReadFile(path), before);
    }
}
