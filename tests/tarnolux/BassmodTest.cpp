/*
 * Tests a Bassmod class: its error codes in each state, the length it reports, exact decoding,
 * independence between instances, and playback control. Each test makes its own instance, and
 * every test ends with it freed. Decoder opens the decode-only device and pulls PCM through
 * BASSMOD_MusicDecode until the music stops. Player opens the default device and reads output
 * through renderOutput, checking only for silence. Byte counts assume 44100 Hz, 16-bit stereo,
 * which is 176400 bytes per second.
 */
#include "Bassmod.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace mac;
using testsupport::testdata;

namespace {

// Eight seconds decode to 8 * 176400 = 1411200 bytes, the figure checked after decoding.
const std::string kEightSeconds = testdata("modules/xm/libxmp_test.xm"); // 8.0 s, one order
const std::string kTwoOrders = testdata("modules/it/stereo.it");         // 11.52 s, two orders
const std::string kShort = testdata("modules/it/openmpt_swing1.it");     // 0.96 s
// A readable file that is not a module, so loading it must fail with BASSMOD_ERROR_FILEFORM rather
// than BASSMOD_ERROR_FILEOPEN.
const std::string kNotAModule = testdata("modules/mod/openmpt_tests_README.txt");

// Loading the same module with this and with kForWave must give the same length in bytes.
constexpr uint32_t kLengthOnly = BASSMOD_MUSIC_NOSAMPLE | BASSMOD_MUSIC_CALCLEN; // 0x402000
constexpr uint32_t kForWave = BASSMOD_MUSIC_CALCLEN | BASSMOD_MUSIC_RAMP;        // 0x2001

// Init and Free run on this object, so each Decoder is a separate instance and its destructor
// leaves no device open.
struct Decoder : Bassmod {
    Decoder() { EXPECT_TRUE(BASSMOD_Init(BASSMOD_DEVICE_DECODE, 44100, 0)); }
    ~Decoder() { BASSMOD_Free(); }
    // Decodes until the music stops, in blocks of the given size.
    std::vector<uint8_t> decodeAll(uint32_t block = 40000) {
        std::vector<uint8_t> out, buffer(block);
        while (BASSMOD_MusicIsActive() != BASSMOD_ACTIVE_STOPPED) {
            const int32_t got = BASSMOD_MusicDecode(buffer.data(), block);
            // A stopped music returns 0 and a failure returns -1; breaking here keeps the loop
            // from spinning if the active state never reports stopped.
            if (got <= 0) break;
            // Only the bytes returned are kept, so a block that is not a whole number of frames
            // still adds up to the exact length.
            out.insert(out.end(), buffer.begin(), buffer.begin() + got);
        }
        return out;
    }
};

struct Player : Bassmod {
    explicit Player(uint32_t flags = 0) { EXPECT_TRUE(BASSMOD_Init(BASSMOD_DEVICE_DEFAULT, 44100, flags)); }
    ~Player() { BASSMOD_Free(); }
    // Pulls the given number of seconds of 16-bit stereo output; tells whether any sample was not silent.
    bool pull(double seconds) {
        // One int16 per channel per frame: 0.5 s gives 22050 frames, so 44100 values.
        std::vector<int16_t> buffer(static_cast<size_t>(seconds * 44100) * 2);
        // The size is passed in bytes, two per value: 88200 bytes for 0.5 s.
        renderOutput(buffer.data(), static_cast<uint32_t>(buffer.size() * 2));
        return std::any_of(buffer.begin(), buffer.end(), [](int16_t s) { return s != 0; });
    }
};

} // namespace

TEST(Bassmod, CallsInTheWrongStateFailWithTheirCodes) {
    Bassmod bassmod;
    EXPECT_FALSE(bassmod.BASSMOD_MusicLoad(false, kEightSeconds.c_str(), 0, 0, 0));
    EXPECT_EQ(bassmod.BASSMOD_ErrorGetCode(), BASSMOD_ERROR_INIT);
    // No device 5 exists, so Init fails with BASSMOD_ERROR_DEVICE and the instance stays
    // uninitialized for the next call.
    EXPECT_FALSE(bassmod.BASSMOD_Init(5, 44100, 0));
    EXPECT_EQ(bassmod.BASSMOD_ErrorGetCode(), BASSMOD_ERROR_DEVICE);
    ASSERT_TRUE(bassmod.BASSMOD_Init(BASSMOD_DEVICE_DEFAULT, 44100, 0));
    EXPECT_FALSE(bassmod.BASSMOD_Init(BASSMOD_DEVICE_DEFAULT, 44100, 0));
    EXPECT_EQ(bassmod.BASSMOD_ErrorGetCode(), BASSMOD_ERROR_ALREADY);

    // With no music loaded, the length fails, but the active state still reads as stopped rather
    // than as an error.
    EXPECT_EQ(bassmod.BASSMOD_MusicGetLength(true), -1);
    EXPECT_EQ(bassmod.BASSMOD_ErrorGetCode(), BASSMOD_ERROR_NOMUSIC);
    EXPECT_EQ(bassmod.BASSMOD_MusicIsActive(), BASSMOD_ACTIVE_STOPPED);

    // Both a missing path and a directory count as unopenable files.
    for (const char* unreadable : {"/nonexistent/tune.mod", TIV_TESTDATA /* a folder */}) {
        EXPECT_FALSE(bassmod.BASSMOD_MusicLoad(false, unreadable, 0, 0, 0));
        EXPECT_EQ(bassmod.BASSMOD_ErrorGetCode(), BASSMOD_ERROR_FILEOPEN);
    }
    EXPECT_FALSE(bassmod.BASSMOD_MusicLoad(false, kNotAModule.c_str(), 0, 0, 0));
    EXPECT_EQ(bassmod.BASSMOD_ErrorGetCode(), BASSMOD_ERROR_FILEFORM);

    // A successful load resets the error code to BASSMOD_OK.
    ASSERT_TRUE(bassmod.BASSMOD_MusicLoad(false, kTwoOrders.c_str(), 0, 0, 0));
    EXPECT_EQ(bassmod.BASSMOD_ErrorGetCode(), BASSMOD_OK);
    EXPECT_FALSE(bassmod.BASSMOD_MusicPause()); // not playing yet
    EXPECT_EQ(bassmod.BASSMOD_ErrorGetCode(), BASSMOD_ERROR_NOPLAY);
    EXPECT_FALSE(bassmod.BASSMOD_MusicSetPosition(2)); // two orders: 0 and 1
    EXPECT_EQ(bassmod.BASSMOD_ErrorGetCode(), BASSMOD_ERROR_POSITION);
    char buffer[16];
    // The instance was opened on the default device, so decoding is refused.
    EXPECT_EQ(bassmod.BASSMOD_MusicDecode(buffer, sizeof buffer), -1); // a playing device does not decode
    EXPECT_EQ(bassmod.BASSMOD_ErrorGetCode(), BASSMOD_ERROR_DECODE);
    // Without the length flag the length in bytes is not known.
    EXPECT_EQ(bassmod.BASSMOD_MusicGetLength(true), -1);
    EXPECT_EQ(bassmod.BASSMOD_ErrorGetCode(), BASSMOD_ERROR_NOTAVAIL);
}

TEST(Bassmod, ReportsNameOrdersAndLengthInBytes) {
    Decoder bassmod;
    ASSERT_TRUE(bassmod.BASSMOD_MusicLoad(false, kTwoOrders.c_str(), 0, 0, kLengthOnly));
    EXPECT_STREQ(bassmod.BASSMOD_MusicGetName(), "Stereo Samples");
    EXPECT_EQ(bassmod.BASSMOD_MusicGetLength(false), 2);
    const int64_t bytes = bassmod.BASSMOD_MusicGetLength(true);
    // 11.52 * 176400 = 2032128.
    EXPECT_EQ(bytes, 2032128); // 11.52 s * 176400
    // The length does not depend on the sample data or on how the module is given.
    ASSERT_TRUE(bassmod.BASSMOD_MusicLoad(false, kTwoOrders.c_str(), 0, 0, kForWave));
    EXPECT_EQ(bassmod.BASSMOD_MusicGetLength(true), bytes);
    const auto data = testsupport::readAll(kTwoOrders);
    ASSERT_TRUE(
        bassmod.BASSMOD_MusicLoad(true, data.data(), 0, static_cast<uint32_t>(data.size()), kLengthOnly));
    EXPECT_EQ(bassmod.BASSMOD_MusicGetLength(true), bytes);

    // A second instance, opened while the first stays open, uses 1 byte per sample and 1 channel,
    // so its length is a quarter: 508032 bytes.
    Bassmod eightBitMono;
    ASSERT_TRUE(
        eightBitMono.BASSMOD_Init(BASSMOD_DEVICE_DECODE, 44100, BASSMOD_DEVICE_8BITS | BASSMOD_DEVICE_MONO));
    ASSERT_TRUE(eightBitMono.BASSMOD_MusicLoad(false, kTwoOrders.c_str(), 0, 0, kLengthOnly));
    EXPECT_EQ(eightBitMono.BASSMOD_MusicGetLength(true), bytes / 4);
}

TEST(Bassmod, DecodingDeliversExactlyTheLengthThenStops) {
    // 4098 bytes is 1024.5 stereo 16-bit frames.
    for (uint32_t block : {40000u, 4098u /* not a whole number of frames */}) {
        Decoder bassmod;
        ASSERT_TRUE(bassmod.BASSMOD_MusicLoad(false, kEightSeconds.c_str(), 0, 0, kForWave));
        EXPECT_EQ(bassmod.BASSMOD_MusicIsActive(), BASSMOD_ACTIVE_PLAYING);
        const auto pcm = bassmod.decodeAll(block);
        EXPECT_EQ(static_cast<int64_t>(pcm.size()), bassmod.BASSMOD_MusicGetLength(true)) << block;
        EXPECT_EQ(pcm.size(), 8u * 176400u);
        EXPECT_EQ(bassmod.BASSMOD_MusicIsActive(), BASSMOD_ACTIVE_STOPPED);
        uint8_t more[64];
        // Decoding after the end returns 0, not the -1 error value.
        EXPECT_EQ(bassmod.BASSMOD_MusicDecode(more, sizeof more), 0);
    }
}

TEST(Bassmod, InstancesAreIndependent) {
    Decoder alone;
    ASSERT_TRUE(alone.BASSMOD_MusicLoad(false, kEightSeconds.c_str(), 0, 0, kForWave));
    // This reference output is produced with no other instance alive.
    const auto expected = alone.decodeAll();

    // A second instance loading, decoding and freeing in between changes nothing for the first.
    Decoder first;
    ASSERT_TRUE(first.BASSMOD_MusicLoad(false, kEightSeconds.c_str(), 0, 0, kForWave));
    std::vector<uint8_t> pcm, block(40000);
    {
        Decoder second;
        ASSERT_TRUE(second.BASSMOD_MusicLoad(false, kTwoOrders.c_str(), 0, 0, kForWave));
        // Five 40000-byte blocks from the first instance are interleaved with decodes on the
        // second.
        for (int i = 0; i < 5; ++i) {
            const int32_t got = first.BASSMOD_MusicDecode(block.data(), 40000);
            ASSERT_GT(got, 0);
            pcm.insert(pcm.end(), block.begin(), block.begin() + got);
            ASSERT_GT(second.BASSMOD_MusicDecode(block.data(), 40000), 0);
        }
        EXPECT_EQ(second.BASSMOD_MusicGetLength(true), 2032128);
    } // frees the second instance
    // The first keeps decoding after the second is freed, and its joined output must match the
    // reference byte for byte.
    const auto rest = first.decodeAll();
    pcm.insert(pcm.end(), rest.begin(), rest.end());
    EXPECT_EQ(pcm, expected);
}

TEST(Bassmod, PlayPauseAndStopDriveTheOutput) {
    Player player;
    ASSERT_TRUE(player.BASSMOD_MusicLoad(false, kTwoOrders.c_str(), 0, 0, 0x2100));
    EXPECT_EQ(player.BASSMOD_MusicIsActive(), BASSMOD_ACTIVE_STOPPED);
    // Output is silent before play.
    EXPECT_FALSE(player.pull(0.5));

    ASSERT_TRUE(player.BASSMOD_MusicPlay());
    EXPECT_EQ(player.BASSMOD_MusicIsActive(), BASSMOD_ACTIVE_PLAYING);
    EXPECT_TRUE(player.pull(2.0));

    ASSERT_TRUE(player.BASSMOD_MusicPause());
    EXPECT_EQ(player.BASSMOD_MusicIsActive(), BASSMOD_ACTIVE_PAUSED);
    EXPECT_FALSE(player.pull(0.5));
    ASSERT_TRUE(player.BASSMOD_MusicPlay());
    EXPECT_TRUE(player.pull(0.5));

    // Volume 0 silences the output while the music keeps playing.
    ASSERT_TRUE(player.BASSMOD_SetVolume(0));
    EXPECT_FALSE(player.pull(0.5));
    ASSERT_TRUE(player.BASSMOD_SetVolume(100));

    // The order goes in the low 16 bits and the row in the high 16; reading back the low word
    // gives the order.
    ASSERT_TRUE(player.BASSMOD_MusicSetPosition(1 | (1u << 16))); // order 1, row 1
    EXPECT_EQ(player.BASSMOD_MusicGetPosition() & 0xFFFF, 1);
    EXPECT_TRUE(player.BASSMOD_MusicStop());
    EXPECT_EQ(player.BASSMOD_MusicIsActive(), BASSMOD_ACTIVE_STOPPED);
    EXPECT_FALSE(player.pull(0.5));
}

TEST(Bassmod, PlayedMusicLoopsUnlessToldToStopAtTheEnd) {
    {
        Player looping;
        ASSERT_TRUE(looping.BASSMOD_MusicLoad(false, kShort.c_str(), 0, 0, 0x2100));
        ASSERT_TRUE(looping.BASSMOD_MusicPlay());
        // 3 s is more than three times the 0.96 s length, so the module reaches its end at least
        // three times.
        looping.pull(3.0); // three times its length
        EXPECT_EQ(looping.BASSMOD_MusicIsActive(), BASSMOD_ACTIVE_PLAYING);
    }
    Player once;
    // With BASSMOD_MUSIC_STOPATEND added, the same pull runs past the end and the music stops.
    ASSERT_TRUE(once.BASSMOD_MusicLoad(false, kShort.c_str(), 0, 0, 0x2100 | BASSMOD_MUSIC_STOPATEND));
    ASSERT_TRUE(once.BASSMOD_MusicPlay());
    once.pull(3.0);
    EXPECT_EQ(once.BASSMOD_MusicIsActive(), BASSMOD_ACTIVE_STOPPED);
    // Playing again starts over.
    ASSERT_TRUE(once.BASSMOD_MusicPlay());
    EXPECT_EQ(once.BASSMOD_MusicIsActive(), BASSMOD_ACTIVE_PLAYING);
    // The restart begins again at order 0.
    EXPECT_EQ(once.BASSMOD_MusicGetPosition() & 0xFFFF, 0);
}
