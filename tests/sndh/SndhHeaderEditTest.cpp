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
