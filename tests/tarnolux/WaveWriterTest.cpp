/*
 * Tests TRNModInfoReader's song length and WAV export against modules decoded directly through
 * Bassmod. Length is in bytes of 44.1 kHz 16-bit stereo, 176400 per second. convertFile returns
 * whole seconds and writes a 44-byte header followed by exactly that many bytes, which must equal
 * a fresh decode stored low byte first. Other tests cover failures that return 0 and leave no
 * file, readers that share work across lifetimes and threads, and info links looked up by module
 * type in a folder named by TARNOLUX_RESOURCES.
 */
#include "Bassmod.h"
#include "TRNModInfoReader.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using tarnolux::TRNModInfoReader;
using testsupport::readAll;
using testsupport::TempFolder;
using testsupport::testdata;

namespace {

const std::string kEightSecondModule = testdata("modules/xm/libxmp_test.xm");
const std::string kUneven = testdata("modules/s3m/stereo.s3m"); // 5.765 s

// Reads a little-endian field; the top byte is widened to uint32_t before the shift by 24, so the
// shift does not land in int's sign bit.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
// The four-character chunk tag at the given offset, such as "RIFF" or "data".
std::string tag(const std::vector<uint8_t>& b, size_t at) {
    return std::string(b.begin() + at, b.begin() + at + 4);
}

// What the file must hold: the decoder's samples, low byte first.
std::vector<uint8_t> littleEndianPcm(const std::string& module) {
    mac::Bassmod bassmod;
    // Decodes at 44100 Hz, the rate the WAV header must declare.
    EXPECT_TRUE(bassmod.BASSMOD_Init(mac::BASSMOD_DEVICE_DECODE, 44100, 0));
    EXPECT_TRUE(bassmod.BASSMOD_MusicLoad(false, module.c_str(), 0, 0, 0x2001));
    std::vector<uint8_t> pcm;
    std::vector<int16_t> block(10000);
    while (bassmod.BASSMOD_MusicIsActive()) {
        // Asks for up to 20000 bytes, the block's full 10000 samples of 2 bytes each; got counts
        // bytes, so got / 2 samples are each split into a low byte, then a high byte.
        const int32_t got = bassmod.BASSMOD_MusicDecode(block.data(), 20000);
        if (got <= 0) break;
        for (int32_t i = 0; i < got / 2; ++i) {
            pcm.push_back(static_cast<uint8_t>(block[i] & 0xFF));
            pcm.push_back(static_cast<uint8_t>((block[i] >> 8) & 0xFF));
        }
    }
    return pcm;
}

} // namespace

TEST(WaveWriter, LengthAndWaveFileAgree) {
    TempFolder folder;
    const TRNModInfoReader reader;
    ASSERT_TRUE(reader.bassmodavailable());
    for (const std::string& module : {kEightSecondModule, kUneven}) {
        const int64_t length = reader.getSongLengthFromFile(module);
        ASSERT_GT(length, 0);
        // A multiple of 4 is one whole stereo frame of two 16-bit samples.
        EXPECT_EQ(length % 4, 0);
        const std::string wav = folder.file("out.wav");
        // The returned seconds are length / 176400, truncated, so the 5.765 s module gives 5.
        EXPECT_EQ(reader.convertFile(module, wav), length / 176400) << module;

        const auto file = readAll(wav);
        // 44 header bytes, then exactly length bytes of samples.
        ASSERT_EQ(static_cast<int64_t>(file.size()), 44 + length);
        EXPECT_EQ(tag(file, 0), "RIFF");
        // The RIFF size counts everything after the first 8 bytes.
        EXPECT_EQ(le32(file, 4), file.size() - 8);
        EXPECT_EQ(tag(file, 8), "WAVE");
        EXPECT_EQ(tag(file, 12), "fmt ");
        // fmt fields: size 16, format 1, 2 channels, 44100 Hz, byte rate 176400 = 44100 × 4, block
        // align 4, 16 bits per sample.
        EXPECT_EQ(le32(file, 16), 16u);
        EXPECT_EQ(le16(file, 20), 1);
        EXPECT_EQ(le16(file, 22), 2);
        EXPECT_EQ(le32(file, 24), 44100u);
        EXPECT_EQ(le32(file, 28), 176400u);
        EXPECT_EQ(le16(file, 32), 4);
        EXPECT_EQ(le16(file, 34), 16);
        EXPECT_EQ(tag(file, 36), "data");
        EXPECT_EQ(le32(file, 40), file.size() - 44);
        // A byte-for-byte comparison with a fresh decode catches samples stored high byte first.
        EXPECT_TRUE(std::vector<uint8_t>(file.begin() + 44, file.end()) == littleEndianPcm(module))
            << "samples must be little-endian";
    }
    // The eight-second module gives 8 × 176400 = 1411200 bytes.
    EXPECT_EQ(reader.getSongLengthFromFile(kEightSecondModule), 8 * 176400);
}

TEST(WaveWriter, FailuresGiveZeroAndLeaveNoFile) {
    TempFolder folder;
    const TRNModInfoReader reader;
    const std::string wav = folder.file("out.wav");
    // A missing source, a text file that is not a module and a missing output folder all give 0.
    EXPECT_EQ(reader.convertFile("/nonexistent/tune.xm", wav), 0);
    EXPECT_EQ(reader.convertFile(testdata("modules/mod/openmpt_tests_README.txt"), wav), 0);
    // The failed attempts leave no partial WAV behind.
    EXPECT_FALSE(std::filesystem::exists(wav));
    EXPECT_EQ(reader.convertFile(kEightSecondModule, folder.file("no/such/folder/out.wav")), 0);
    EXPECT_EQ(reader.getSongLengthFromFile(testdata("modules/mod/openmpt_tests_README.txt")), 0);
}

TEST(WaveWriter, ThePrivateInstanceLivesWhileAnyReaderDoes) {
    // Two readers exist at once; destroying the first must not stop the second from measuring
    // lengths.
    auto first = std::make_unique<TRNModInfoReader>();
    const TRNModInfoReader second;
    first.reset(); // a short-lived reader goes; the other keeps working
    ASSERT_TRUE(second.bassmodavailable());
    EXPECT_EQ(second.getSongLengthFromFile(kEightSecondModule), 8 * 176400);
}

TEST(WaveWriter, ReadersOnTwoThreadsDoNotDisturbEachOther) {
    TempFolder folder;
    const TRNModInfoReader reader;
    const int64_t expectedLength = reader.getSongLengthFromFile(kUneven);
    const std::string wav = folder.file("thread.wav");
    int64_t seconds = -1;
    std::vector<int64_t> lengths;
    // A separate reader converts on another thread while this one measures kUneven 20 times; every
    // length must equal the one measured first, and the WAV must be complete.
    std::thread conversion([&] { seconds = TRNModInfoReader().convertFile(kEightSecondModule, wav); });
    for (int i = 0; i < 20; ++i) lengths.push_back(reader.getSongLengthFromFile(kUneven));
    conversion.join();
    EXPECT_EQ(seconds, 8);
    EXPECT_EQ(readAll(wav).size(), 44u + 8 * 176400);
    for (int64_t length : lengths) EXPECT_EQ(length, expectedLength);
}

TEST(InfoUrls, AreLookedUpByIdWithOneKeyForTheModFamily) {
    TempFolder empty;
    const TRNModInfoReader reader;
    // Points the lookup at the project's resource folder through the environment before any link
    // is asked for.
    setenv("TARNOLUX_RESOURCES", TARNOLUX_RESOURCES_DIR, 1);
    // Both MOD variants map to the same link, so the whole mod family shares one key.
    EXPECT_EQ(reader.getInfoURLForFile(testdata("modules/mod/fairli.mod")),
              "https://en.wikipedia.org/wiki/MOD_(file_format)");
    EXPECT_EQ(reader.getInfoURLForFile(testdata("modules/mod/zob-the-zob.flt4.mod")),
              "https://en.wikipedia.org/wiki/MOD_(file_format)");
    EXPECT_EQ(reader.getInfoURLForFile(testdata("modules/xm/stereo.xm")),
              "https://en.wikipedia.org/wiki/XM_(file_format)");
    // A type with no entry and a file that is not identified both give an empty link.
    EXPECT_EQ(reader.getInfoURLForFile(testdata("modules/ult/ult_effectF.ult")), ""); // no entry
    EXPECT_EQ(reader.getInfoURLForFile(testdata("modules/mod/TDZ3.MOD")), "");        // not identified
    // An empty resource folder gives no links; the variable is removed afterwards so later tests
    // see no override.
    setenv("TARNOLUX_RESOURCES", empty.path().c_str(), 1);
    EXPECT_EQ(reader.getInfoURLForFile(testdata("modules/mod/fairli.mod")), "");
    unsetenv("TARNOLUX_RESOURCES");
}
