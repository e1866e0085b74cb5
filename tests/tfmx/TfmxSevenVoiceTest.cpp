// Seven-voice songs in our TFMX replay routine: voices 0-2 on Paula channels 0-2, voices 4-7
// mixed by the routine into buffers that channel 3 plays, one buffer a tick; the buffer's
// length follows the song's tempo, and the Paula mixer's seven-voice timing plays it in time.
#include "TfmxRoutineHarness.h"
#include "plugins/common/PaulaMixer.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace tfmx_fixture;

constexpr uint32_t Note(uint8_t note, uint8_t voice, uint8_t wait) {
    return uint32_t(0x80 | note) << 24 | 0x00F000u | voice << 8 | wait;
}
constexpr uint32_t End = 0xF0000000;
constexpr uint32_t MixPeriod = 160;

// A seven-voice song (track command 3 with tempo byte x): track 0 plays a note on voice 0,
// track 1 on voice mixed, for rows rows.
Tune SevenVoices(int8_t x, uint8_t mixed, uint8_t rows = 100) {
    Tune t;
    t.Steps = {CommandStep(3, 0, uint8_t(x)), Step({{0, 0}, {1, 0}})};
    t.Patterns = {{Note(0x1E, 0, uint8_t(rows - 1)), End}, {Note(0x2A, mixed, uint8_t(rows - 1)), End}};
    t.Macros = {SquareMacro()};
    t.Tempo = 0;
    return t;
}

// The bytes of the buffer channel 3 plays next.
std::vector<int8_t> QueuedBuffer(const ReplayHarness& h) {
    const PaulaChannel& c = h.M->PaulaChannels[3];
    std::vector<int8_t> bytes;
    for (uint32_t i = 0; i < 2 * c.Length; ++i) bytes.push_back(int8_t(h.M->MainRam[(c.Latch + i) ^ 1]));
    return bytes;
}

using TfmxSevenVoiceTest = TfmxRoutineTest;

TEST_F(TfmxSevenVoiceTest, ChannelThreePlaysABufferATickLongAtTheSongsTempo) {
    // 27965 / BPM words at period 160: 125, 100 and (x clamped to -32) 183 BPM.
    for (const auto& [x, words] : {std::pair{0, 223u}, std::pair{25, 279u}, std::pair{-50, 152u}}) {
        SCOPED_TRACE(x);
        ASSERT_TRUE(Start(Build(SevenVoices(int8_t(x), 4)), SquareSamples()));
        EXPECT_EQ(H.Word(VoiceModeWord), 0xFFFF);
        EXPECT_TRUE(Sounding(3));
        EXPECT_EQ(Channel(3).Period, MixPeriod);
        EXPECT_EQ(Channel(3).Volume, 64);
        EXPECT_EQ(Channel(3).Length, words);
        for (int call = 0; call < 3; ++call) ASSERT_TRUE(H.Play());
        EXPECT_EQ(Channel(3).Length, words);
    }
}

TEST_F(TfmxSevenVoiceTest, MixedVoicesPlayAtTheirPitchOnChannelThree) {
    ASSERT_TRUE(Start(Build(SevenVoices(0, 5)), SquareSamples()));
    for (int call = 0; call < 4; ++call) ASSERT_TRUE(H.Play());
    EXPECT_TRUE(Audible(0));
    EXPECT_EQ(Channel(0).Period, 0x012Fu);
    // Note $2A: period 0x0097. The square wave's +96/-96 at volume 64 mix to +48/-48, and a
    // half wave of 32 bytes lasts 32 * 151 / 160 = 30.2 bytes of the buffer.
    const std::vector<int8_t> buffer = QueuedBuffer(H);
    EXPECT_EQ(std::set<int8_t>(buffer.begin(), buffer.end()), (std::set<int8_t>{-48, 48}));
    std::vector<size_t> edges;
    for (size_t i = 1; i < buffer.size(); ++i)
        if (buffer[i] != buffer[i - 1]) edges.push_back(i);
    ASSERT_GE(edges.size(), 3u);
    for (size_t i = 1; i < edges.size(); ++i) EXPECT_NEAR(double(edges[i] - edges[i - 1]), 30.2, 1.0);
}

TEST_F(TfmxSevenVoiceTest, VoiceThreeIsNotHeard) {
    ASSERT_TRUE(Start(Build(SevenVoices(0, 3)), SquareSamples()));
    for (int call = 0; call < 4; ++call) ASSERT_TRUE(H.Play());
    const std::vector<int8_t> buffer = QueuedBuffer(H);
    EXPECT_EQ(std::set<int8_t>(buffer.begin(), buffer.end()), std::set<int8_t>{0});
    EXPECT_EQ(Channel(3).Period, MixPeriod);
}

// Through the mixer: one play call per buffer, so a song of 50 rows at speed 0 (50 ticks of
// 223 words at period 160, 882 frames each) ends after about a second.
TEST_F(TfmxSevenVoiceTest, TheMixerCallsTheRoutineOncePerBuffer) {
    ASSERT_TRUE(Start(Build(SevenVoices(0, 4, 50)), SquareSamples()));
    PaulaMixer mixer(paula_family::Tfmx);
    int posts = 0;
    mixer.Attach(&H.Host, H.M.get());
    mixer.TuneFinished = [&posts] { ++posts; };
    mixer.AddElapsedSeconds = [](int32_t) {};
    mixer.SetTickRate(50);
    mixer.Reset();
    H.Host.FadeLevel = 1.0f;
    H.Host.TuneLength = 0;
    // The first buffer is silence; the end comes with the 52nd call.
    const uint32_t before = uint32_t(223 * 2 * MixPeriod / 3579545.0 * 44100 * 51) - 200;
    std::vector<int16_t> out(2 * before);
    mixer.Render(out.data(), before * 4);
    EXPECT_EQ(posts, 0);
    int16_t peak = 0;
    for (int16_t s : out) peak = std::max<int16_t>(peak, int16_t(std::abs(s)));
    EXPECT_GT(peak, 1000);
    mixer.Render(out.data(), 2000 * 4);
    EXPECT_EQ(posts, 1);
    EXPECT_NEAR(mixer.TickCount, 52, 1);
}

} // namespace
