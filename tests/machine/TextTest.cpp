/*
 * Tests the conversion between the Atari ST character set and ANSI text, and FindTag's byte
 * search, on a machine built over the scripted core. The conversion test runs a table of pairs in
 * both directions and then the one-way cases. The FindTag tests first use hand-built buffers to
 * pin down the length bound and exact matching, then check the header markers of real tune files
 * from the test data.
 */
#include "UnitFixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using MachineTextTest = FakeMachineTest;

TEST_F(MachineTextTest, GermanLettersConvertBothWays) {
    // Each pair must convert exactly in both directions; the third is built with an explicit
    // length of 4 so its embedded zero byte is kept rather than ending the string.
    const std::pair<std::string, std::string> atariAnsi[] = {
        {"\x54\x81\x72", "\x54\xFC\x72"},
        {"\x84\x8E\x94\x99\x81\x9A\x9E", "\xE4\xC4\xF6\xD6\xFC\xDC\xDF"},
        {std::string("a\0\x80z", 4), std::string("a\0\x80z", 4)}, // others pass unchanged
    };
    for (const auto& [atari, ansi] : atariAnsi) {
        EXPECT_EQ(M->AtariToAnsi(atari), ansi);
        EXPECT_EQ(M->AnsiToAtari(ansi), atari);
    }
    // The Atari ST's beta stands for sharp s, which converts back to the proper letter.
    EXPECT_EQ(M->AtariToAnsi("\xE1"), "\xDF");
    EXPECT_EQ(M->AnsiToAtari("\xDF"), "\x9E");
    // Bytes outside the mapping pass through unchanged in either direction.
    EXPECT_EQ(M->AtariToAnsi("\xE4\xDF"), "\xE4\xDF");
    EXPECT_EQ(M->AnsiToAtari("\x84\x81\xE1"), "\x84\x81\xE1");
}

TEST_F(MachineTextTest, FindTagSearchesOnlyInsideTheLength) {
    std::vector<uint8_t> data(600, 0);
    const uint8_t* d = data.data();
    EXPECT_EQ(M->FindTag("SNDH", d, 512), nullptr);
    std::copy_n("SNDH", 4, data.begin() + 510); // begins inside, ends past the length
    // A match must end inside the length: 510 + 4 = 514 is past 512, so the tag is not found.
    EXPECT_EQ(M->FindTag("SNDH", d, 512), nullptr);
    EXPECT_EQ(M->FindTag("SNDH", d, 514), d + 510);
    std::copy_n("SNDH", 4, data.begin() + 12);
    // The earliest match is returned, even though a later one is still present.
    EXPECT_EQ(M->FindTag("SNDH", d, 512), d + 12);
    // Only 3 bytes are searched, too few to hold a 4-byte tag.
    EXPECT_EQ(M->FindTag("SNDH", d + 12, 3), nullptr);
    EXPECT_EQ(M->FindTag("sndh", d, 512), nullptr); // exact bytes
    // An empty tag matches at the start, even with a length of zero.
    EXPECT_EQ(M->FindTag("", d, 0), d);
    data[20] = 'A'; // zero bytes of the data take part like any other
    EXPECT_EQ(M->FindTag("A", d, 512), d + 20);
    const uint8_t zeroZeroA[] = {0, 0, 'A'};
    EXPECT_EQ(M->FindTag("A", zeroZeroA, 3), zeroZeroA + 2);
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

TEST_F(MachineTextTest, FindTagFindsTheHeaderMarkersOfRealTunes) {
    const std::filesystem::path root = TIV_TESTDATA "/sndh";
    // Without the folder the loops below would run zero times.
    ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root / "plain")) {
        SCOPED_TRACE(entry.path().filename().string());
        const auto tune = ReadFile(entry.path());
        // At least 16 bytes, so a tag at offset 12 fits whole.
        ASSERT_GE(tune.size(), 16u);
        EXPECT_EQ(M->FindTag("SNDH", tune.data(), uint32_t(tune.size())), tune.data() + 12);
        // A length of 15 cuts off the tag at offset 12 (12 + 4 = 16).
        EXPECT_EQ(M->FindTag("SNDH", tune.data(), 15), nullptr);
        const uint8_t* end = M->FindTag("HDNS", tune.data(), uint32_t(tune.size()));
        ASSERT_NE(end, nullptr);
        EXPECT_GT(end, tune.data() + 16);
        ++files;
    }
    for (const auto& entry : std::filesystem::directory_iterator(root / "ice")) {
        // The packed folder also holds other files; only .sndh files are checked.
        if (entry.path().extension() != ".sndh") continue;
        const auto packed = ReadFile(entry.path());
        EXPECT_EQ(M->FindTag("ICE!", packed.data(), uint32_t(packed.size())), packed.data());
        ++files;
    }
    // Fails if no tune was checked at all.
    EXPECT_GT(files, 0);
}

} // namespace
