// Rewriting SNDH headers: the new header, the rest of the tune behind it, the entry branches
// moved with the code, and the file replaced only when the new one is complete.
#include "plugins/sndh/SndhHeaderEdit.h"

#include "TestFiles.h"

#include "plugins/common/PluginInterface.h"
#include "plugins/sndh/IceDepack.h"
#include "plugins/sndh/SndhLoader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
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
    const size_t newLength = file.size() - (old.size() - oldLength) - 2;
    EXPECT_EQ(newLength % 2, 0u);
    EXPECT_EQ(Text(file).substr(12, 4), "SNDH");
    EXPECT_EQ(Text(file).substr(newLength - 4, 4), "HDNS");
    // Everything behind the header is the old tune's, followed by two zero bytes.
    EXPECT_TRUE(std::equal(old.begin() + long(oldLength), old.end(), file.begin() + long(newLength)));
    EXPECT_EQ(file[file.size() - 2], 0);
    EXPECT_EQ(file[file.size() - 1], 0);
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
    const size_t newLength = file.size() - (old.size() - oldLength) - 2;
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
    const size_t newLength = file.size() - (old.size() - 38) - 2;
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
                                            CompleteHeader, sndh::InfoSizeLimit - 1 - 2 - newLength);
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
