/*
 * Tests the INI layer behind the Windows-style profile calls. IniFile parses text into sections
 * and keys whose names ignore letter case, rewrites only the lines a change touches, and keeps an
 * index of lines and sections in step with its text. GetPrivateProfileString,
 * GetPrivateProfileInt, GetProfileBool and the write calls work on real files through it, inside a
 * temporary folder that the fixture owns. The tests cover the reading rules, line-preserving
 * edits, NUL-separated lists, number parsing, files that are not regular files, and the cache: a
 * file unchanged on disk is read once, as counted by ProfileFileReads, while changes made by
 * others are still seen.
 */
#include "platform/win/Profile.h"

#include "TestFiles.h"
#include "tests/support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Each test gets its own QTemporaryDir, removed with the fixture, so files written by one test
// never reach another.
class ProfileFileTest : public ::testing::Test {
  protected:
    std::string Path(const char* name = "settings.ini") const { return Dir.filePath(name).toStdString(); }
    void Write(const std::string& text, const char* name = "settings.ini") const {
        // Binary mode keeps the given line endings byte for byte; text mode would turn "\n" into
        // "\r\n" on Windows and break the exact-text comparisons.
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::string Read(const char* name = "settings.ini") const { return ReadText(Path(name)); }

    QTemporaryDir Dir;
};

// "K0", "K1", ... (built by appending: g++ 12 warns wrongly about "K" + std::to_string(i)).
std::string Key(size_t i) {
    std::string key("K");
    key += std::to_string(i);
    return key;
}

// Each line exercises one parsing rule: a key before any section, blanks and quotes around values,
// an unmatched quote, two keys differing only in case, a line without '=', blanks inside brackets,
// and a second section whose name differs only in case.
const char* const Sample = "; written by hand\r\n"
                           "Stray=before any section\r\n"
                           "[Options]\r\n"
                           "  ForceWaveOut = false \r\n"
                           "Quoted=\"  two words  \"\r\n"
                           "Single='x'\r\n"
                           "Half=\"open\r\n"
                           "Empty=\r\n"
                           "Twice=first\r\n"
                           "twice=second\r\n"
                           "no equals sign here\r\n"
                           "\r\n"
                           "[ path ]\r\n"
                           "LastSearchdir=/home/me/music/\r\n"
                           "[OPTIONS]\r\n"
                           "Later=ignored\r\n";

} // namespace

TEST(IniFile, ReadsWithProfileRules) {
    const IniFile file(Sample);
    struct Case {
        const char* Section;
        const char* Key;
        std::optional<std::string> Value;
    };
    const Case cases[] = {
        {"Options", "ForceWaveOut", "false"},         // blanks around names and values go
        {"options", "FORCEWAVEOUT", "false"},         // names ignore letter case
        {"Options", "Quoted", "  two words  "},       // a matching pair of quotes goes, nothing else
        {"Options", "Single", "x"},                   //
        {"Options", "Half", "\"open"},                // an unmatched quote stays
        {"Options", "Empty", ""},                     //
        {"Options", "Twice", "first"},                // the first of equal keys
        {"Path", "LastSearchdir", "/home/me/music/"}, // blanks inside the brackets go
        {"Options", "Later", std::nullopt},           // only the first of equal sections
        {"Options", "Stray", std::nullopt},           // lines before any section never match
        {"Options", "no equals sign here", std::nullopt},
        {"Missing", "ForceWaveOut", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Section) + "/" + c.Key);
        EXPECT_EQ(file.Get(c.Section, c.Key), c.Value);
    }
    // Sections lists every header as written but trimmed, duplicates included, while Keys reads
    // only the first matching section, in file order and keeping both "Twice" and "twice";
    // "Later", "Stray" and the line without '=' are absent.
    EXPECT_EQ(file.Sections(), (std::vector<std::string>{"Options", "path", "OPTIONS"}));
    EXPECT_EQ(file.Keys("options"), (std::vector<std::string>{"ForceWaveOut", "Quoted", "Single", "Half",
                                                              "Empty", "Twice", "twice"}));
}

TEST(IniFile, WritesChangeOnlyTheirLines) {
    struct Case {
        const char* What;
        std::string Before;
        std::function<void(IniFile&)> Change;
        std::string After;
    };
    // Each case builds an IniFile from Before, applies one change and compares the whole text, so
    // any stray change to another line fails the case.
    const Case cases[] = {
        {"new file", "", [](IniFile& f) { f.Set("Filter", "FilterOn", "true"); },
         "[Filter]\r\nFilterOn=true\r\n"},
        {"existing key keeps its spelling and line ending", "[A]\r\n  Key = old \r\nNext=1\r\n",
         [](IniFile& f) { f.Set("a", "KEY", "new"); }, "[A]\r\nKey=new\r\nNext=1\r\n"},
        {"LF-only file", "[A]\nKey=old\n[B]\nX=1\n", [](IniFile& f) { f.Set("A", "Key", "new"); },
         "[A]\nKey=new\n[B]\nX=1\n"},
        {"new key after the section's last key, before its blank lines",
         "[A]\r\nOne=1\r\n; note\r\n\r\n[B]\r\nX=1\r\n", [](IniFile& f) { f.Set("A", "Two", "2"); },
         "[A]\r\nOne=1\r\nTwo=2\r\n; note\r\n\r\n[B]\r\nX=1\r\n"},
        {"new key in an empty section", "[A]\r\n[B]\r\n", [](IniFile& f) { f.Set("A", "K", "v"); },
         "[A]\r\nK=v\r\n[B]\r\n"},
        {"new section at the end", "[A]\r\nK=v\r\n", [](IniFile& f) { f.Set("B", "K", "w"); },
         "[A]\r\nK=v\r\n[B]\r\nK=w\r\n"},
        {"last line without an ending", "[A]\r\nK=v", [](IniFile& f) { f.Set("A", "L", "w"); },
         "[A]\r\nK=v\r\nL=w\r\n"},
        {"new section after a last line without an ending", "[A]\r\nK=v",
         [](IniFile& f) { f.Set("B", "L", "w"); }, "[A]\r\nK=v\r\n[B]\r\nL=w\r\n"},
        {"key removed", "[A]\r\nK=1\r\nL=2\r\nk=3\r\n[B]\r\nK=4\r\n",
         [](IniFile& f) { f.RemoveKey("A", "K"); }, "[A]\r\nL=2\r\n[B]\r\nK=4\r\n"},
        {"section removed", "[A]\r\nK=1\r\n[B]\r\nK=2\r\n[C]\r\n", [](IniFile& f) { f.RemoveSection("b"); },
         "[A]\r\nK=1\r\n[C]\r\n"},
        {"removing what is not there", "[A]\r\nK=1\r\n",
         [](IniFile& f) {
             // Removing a missing key, a key in a missing section, or a missing section must leave
             // the text byte-identical.
             f.RemoveKey("A", "X");
             f.RemoveKey("X", "K");
             f.RemoveSection("X");
         },
         "[A]\r\nK=1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        IniFile file(c.Before);
        c.Change(file);
        EXPECT_EQ(file.Text(), c.After);
    }
}

TEST_F(ProfileFileTest, GetPrivateProfileStringCopiesValuesDefaultsAndLists) {
    Write(Sample);
    const std::string path = Path();
    char buffer[64];
    // The return value counts the copied characters without the NUL: "  two words  " gives 13.
    EXPECT_EQ(GetPrivateProfileString("Options", "Quoted", "", buffer, sizeof buffer, path.c_str()), 13u);
    EXPECT_STREQ(buffer, "  two words  ");
    // A missing key gives the default without its trailing blanks; a missing file as well.
    EXPECT_EQ(GetPrivateProfileString("Options", "Nope", "dflt  ", buffer, sizeof buffer, path.c_str()), 4u);
    EXPECT_STREQ(buffer, "dflt");
    EXPECT_EQ(GetPrivateProfileString("A", "B", nullptr, buffer, sizeof buffer, Path("none.ini").c_str()),
              0u);
    EXPECT_STREQ(buffer, "");
    // Values are cut to the buffer.
    EXPECT_EQ(GetPrivateProfileString("Path", "LastSearchdir", "", buffer, 6, path.c_str()), 5u);
    EXPECT_STREQ(buffer, "/home");
    // Lists of sections and of keys, NUL-separated and ended by two NULs.
    const uint32_t n = GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, path.c_str());
    EXPECT_EQ(std::string(buffer, n + 1), std::string("Options\0path\0OPTIONS\0\0", 22));
    // With room for 10 bytes, "Options" and its NUL fit (8 bytes) but "path" does not, so the list
    // stops there, returns 8 and is still closed by NULs.
    const uint32_t cut = GetPrivateProfileString(nullptr, nullptr, "", buffer, 10, path.c_str());
    EXPECT_EQ(cut, 8u);
    EXPECT_EQ(std::string(buffer, 10), std::string("Options\0\0\0", 10));
    const uint32_t keys = GetPrivateProfileString("path", nullptr, "", buffer, sizeof buffer, path.c_str());
    EXPECT_EQ(std::string(buffer, keys + 1), std::string("LastSearchdir\0\0", 15));
}

TEST_F(ProfileFileTest, GetPrivateProfileIntReadsLeadingNumbers) {
    struct Case {
        const char* Text;
        int32_t Expected;
    };
    const Case cases[] = {
        {"42", 42},   {" -7", -7},  {"+5", 5},  {"12abc", 12}, {"abc", 0},         {"0x1F", 31},
        {"0b101", 5}, {"0o17", 15}, {"3.9", 3}, {"", 99},      {"4294967295", -1},
    };
    // All cases become keys K0, K1, ... of one section [P], so the file is written once and each
    // key is read back by its index.
    std::string text = "[P]\r\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        text.append(Key(i)).append("=").append(cases[i].Text).append("\r\n");
    Write(text);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Text);
        const std::string key = Key(i);
        // The call returns an unsigned value; the cast lets negative results compare, so
        // "4294967295" wraps to -1. An empty value falls back to the default 99, while "abc" reads
        // as 0.
        EXPECT_EQ(int32_t(GetPrivateProfileInt("P", key.c_str(), 99, Path().c_str())), cases[i].Expected);
    }
    EXPECT_EQ(int32_t(GetPrivateProfileInt("P", "Missing", -3, Path().c_str())), -3);
}

TEST_F(ProfileFileTest, BooleansAreFalseOnlyWhenTheyReadFalse) {
    struct Case {
        const char* Text;
        bool Expected;
    };
    // Only "false" counts as false, in any letter case, after dropping blanks and a matching quote
    // pair; "0", "no", an empty value and "falsehood" all read true. The default applies only when
    // the key is missing.
    const Case cases[] = {{"false", false},     {"FALSE", false}, {" False ", false},
                          {"\"false\"", false}, {"true", true},   {"no", true},
                          {"0", true},          {"", true},       {"falsehood", true}};
    std::string text = "[B]\r\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        text.append(Key(i)).append("=").append(cases[i].Text).append("\r\n");
    Write(text);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Text);
        const std::string key = Key(i);
        EXPECT_EQ(GetProfileBool("B", key.c_str(), false, Path().c_str()), cases[i].Expected);
    }
    EXPECT_TRUE(GetProfileBool("B", "Missing", true, Path().c_str()));
    EXPECT_FALSE(GetProfileBool("B", "Missing", false, Path().c_str()));
}

TEST_F(ProfileFileTest, WritePrivateProfileStringCreatesChangesAndRemoves) {
    const std::string path = Path();
    EXPECT_TRUE(WritePrivateProfileString("Options", "ForceWaveOut", "true", path.c_str()));
    EXPECT_TRUE(WriteProfileBool("Options", "ShuffleMode", false, path.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("MainWindow", "WindowTop", "10", path.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("MainWindow", "WindowBottom", "20", path.c_str()));
    // New sections go to the end in the order of their first write; each new key follows the last
    // key of its section.
    EXPECT_EQ(Read(), "[Options]\r\nForceWaveOut=true\r\nShuffleMode=false\r\n"
                      "[MainWindow]\r\nWindowTop=10\r\nWindowBottom=20\r\n");
    EXPECT_TRUE(WritePrivateProfileString("MainWindow", "WindowBottom", nullptr, path.c_str()));
    // A null value removes one key, and a null key removes the whole section, header included.
    EXPECT_TRUE(WritePrivateProfileString("Options", nullptr, nullptr, path.c_str()));
    EXPECT_EQ(Read(), "[MainWindow]\r\nWindowTop=10\r\n");
    // Removing from a file that does not exist creates nothing.
    EXPECT_TRUE(WritePrivateProfileString("Tune", "LastPlayfile", nullptr, Path("none.ini").c_str()));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("none.ini"))));
    // A folder that does not exist cannot be written.
    EXPECT_FALSE(WritePrivateProfileString("A", "B", "C", Path("missing/x.ini").c_str()));
}

TEST_F(ProfileFileTest, FilesThatAreNoRegularFilesReadAsEmptyAndAreNotWritten) {
    const SpecialFiles files(".ini");
    for (const SpecialFile& file : files.All) {
        SCOPED_TRACE(file.Kind);
        const char* path = file.Path.c_str();
        char buffer[16];
        EXPECT_EQ(GetPrivateProfileString("A", "K", "dflt", buffer, sizeof buffer, path), 4u);
        EXPECT_STREQ(buffer, "dflt");
        EXPECT_EQ(GetPrivateProfileInt("A", "K", 7, path), 7u);
        IniFile ini("[A]\r\nK=1\r\n");
        // Load succeeds only for the empty regular file, yet in every case the earlier text is
        // dropped, so a failed load never leaves old settings in place.
        EXPECT_EQ(ini.Load(file.Path), file.Empty);
        EXPECT_EQ(ini.Text(), "");
        // An empty file is a settings file like any other; the rest stay what they are.
        EXPECT_EQ(WritePrivateProfileString("A", "K", "v", path), file.Empty);
        EXPECT_EQ(std::filesystem::is_regular_file(file.Path), file.Empty);
    }
    // The last special file is expected to hold the only write that succeeded.
    EXPECT_EQ(ReadText(files.All.back().Path), "[A]\r\nK=v\r\n");
}

// The index of lines and sections follows every change: after each one it finds what an index
// built afresh from the text finds.
TEST(IniFile, KeptIndexAgreesWithTheText) {
    // The start mixes CRLF and LF endings, a comment, a blank line, a last line without an ending,
    // and the sections "s1" and "S1", which differ only in case.
    IniFile file("; head\r\n[S0]\r\nK0=a\r\n\r\n[s1]\r\nK1=b\nlast=no ending");
    const std::vector<std::string> sections = {"S0", "s1", "S1", "New", "S2"};
    const std::vector<std::string> values = {"x", "", "longer value", "two\r\nlines", "[Fake]", "v]"};
    std::vector<std::pair<std::string, std::string>> names;
    for (const std::string& s : sections)
        for (size_t k = 0; k < 4; ++k) names.emplace_back(s, Key(k));
    names.emplace_back("s1", "last");
    // Setting "[k" to "v]" writes the line "[k=v]", which the parser reads as a section header, so
    // the kept index must split the section there as a fresh parse does.
    names.emplace_back("S0", "[k"); // with the value "v]" its line reads as a section
    uint32_t random = 12345;
    // A fixed-seed linear congruential generator makes every run repeat the same 400 steps; the
    // shift drops its low bits, which repeat after short cycles.
    const auto next = [&](size_t n) {
        random = random * 1103515245u + 12345u;
        return size_t(random >> 16) % n;
    };
    for (int step = 0; step < 400; ++step) {
        const auto& [section, key] = names[next(names.size())];
        // Roughly 1 step in 8 removes a key, 1 in 32 removes a section, and the other 6 in 8 set a
        // value, so the file keeps growing while removals still occur.
        switch (next(8)) {
        case 0:
            file.RemoveKey(section, key);
            break;
        case 1:
            if (next(4) == 0) file.RemoveSection(section);
            break;
        default:
            file.Set(section, key, values[next(values.size())]);
        }
        // A second IniFile parsed from the current text serves as the reference for sections, keys
        // and values after every step.
        const IniFile fresh(file.Text());
        ASSERT_EQ(file.Sections(), fresh.Sections()) << step;
        for (const std::string& s : sections) ASSERT_EQ(file.Keys(s), fresh.Keys(s)) << step;
        for (const auto& [s, k] : names) ASSERT_EQ(file.Get(s, k), fresh.Get(s, k)) << step << " " << s << k;
    }
}

TEST_F(ProfileFileTest, AFileIsReadOnceWhileItIsUnchangedOnDisk) {
    std::string text;
    for (size_t i = 0; i < 2000; ++i)
        text += "[Tune" + std::to_string(i) + "]\r\nLength=" + std::to_string(i) + "\r\n";
    Write(text);
    const std::string path = Path();
    char buffer[32];
    const uint64_t reads = ProfileFileReads();
    // Every seventh of the 2000 sections is looked up by a name in another letter case, and all of
    // these lookups must share a single file read.
    for (size_t i = 0; i < 2000; i += 7) {
        const std::string section = "tune" + std::to_string(i);
        ASSERT_EQ(GetPrivateProfileInt(section.c_str(), "length", -1, path.c_str()), i);
    }
    EXPECT_EQ(ProfileFileReads(), reads + 1);

    // Its own writes keep it, and are on disk byte for byte as written.
    ASSERT_TRUE(WritePrivateProfileString("Tune5", "Length", "55", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Tune5", "Loops", "2", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Fresh", "Key", "v", path.c_str()));
    EXPECT_EQ(GetPrivateProfileString("tune5", "loops", "", buffer, sizeof buffer, path.c_str()), 1u);
    EXPECT_EQ(ProfileFileReads(), reads + 1);
    // The expected disk text applies the same three Sets to a fresh IniFile, so the cached writes
    // must match in-memory editing byte for byte.
    IniFile expected(text);
    expected.Set("Tune5", "Length", "55");
    expected.Set("Tune5", "Loops", "2");
    expected.Set("Fresh", "Key", "v");
    EXPECT_EQ(Read(), expected.Text());

    // Another program's change is seen: rewritten in place, or replaced by another file of the
    // same size.
    Write("[Tune5]\r\nLength=7\r\n");
    EXPECT_EQ(GetPrivateProfileInt("Tune5", "Length", -1, path.c_str()), 7u);
    // Both texts are the same size, so the rename is only caught by more than a size check;
    // together with the rewrite, it makes two more reads.
    Write("[Tune5]\r\nLength=8\r\n", "other.ini");
    std::filesystem::rename(Path("other.ini"), path);
    EXPECT_EQ(GetPrivateProfileInt("Tune5", "Length", -1, path.c_str()), 8u);
    EXPECT_EQ(ProfileFileReads(), reads + 3);
    // And so is its removal.
    std::filesystem::remove(path);
    EXPECT_EQ(GetPrivateProfileInt("Tune5", "Length", -1, path.c_str()), uint32_t(-1));
}
