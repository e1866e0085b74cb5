// Seven-voice songs in our TFMX replay routine: voices 0-2 on Paula channels 0-2, voices 4-7
// mixed by the routine into buffers that channel 3 plays, one buffer a tick; the buffers'
// lengths keep the song's tempo (a tick of 2.5 / BPM seconds), and the Paula mixer's
// seven-voice timing plays them in time, the mixed voices as loud as Paula's and with them.
#include "TfmxRoutineHarness.h"
#include "plugins/common/PaulaMixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using namespace tfmx_fixture;

constexpr uint32_t MixPeriod = 160;
constexpr double PalClock = 3546895.0;

// Words of channel 3's buffers in n ticks at bpm: 2.5 / bpm seconds of colour clocks each,
// two bytes of MixPeriod clocks a word.
double WordsOfTicks(int n, double bpm) {
    return n * PalClock * 2.5 / bpm / (2 * MixPeriod);
}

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

class TfmxSevenVoiceTest : public TfmxRoutineTest {
  protected:
    // The bytes the last of calls play calls mixed: into the buffer queued before it, which
    // channel 3 starts as the call comes.
    std::vector<int8_t> MixedBuffer(int calls) {
        std::vector<int8_t> bytes;
        for (int call = 0; call < calls; ++call) {
            const uint32_t at = Channel(3).Latch, length = Channel(3).Length;
            EXPECT_TRUE(H.Play());
            bytes.clear();
            for (uint32_t i = 0; i < 2 * length; ++i) bytes.push_back(int8_t(H.M->MainRam[(at + i) ^ 1]));
        }
        return bytes;
    }
};

TEST_F(TfmxSevenVoiceTest, ChannelThreePlaysABufferATickLongAtTheSongsTempo) {
    // 125, 100 and (x clamped to -32) 183 BPM. A buffer holds a whole number of words: its
    // length is the tick's rounded down or up, and the part of a word left over goes to the next
    // tick, so that 200 ticks last 200 ticks' time to within a word.
    for (const auto& [x, bpm] : {std::pair{0, 125}, std::pair{25, 100}, std::pair{-50, 183}}) {
        SCOPED_TRACE(x);
        ASSERT_TRUE(Start(Build(SevenVoices(int8_t(x), 4)), SquareSamples()));
        EXPECT_EQ(H.Word(VoiceModeWord), 0xFFFF);
        EXPECT_TRUE(Sounding(3));
        EXPECT_EQ(Channel(3).Period, MixPeriod);
        EXPECT_EQ(Channel(3).Volume, 64);
        const uint32_t perTick = uint32_t(WordsOfTicks(1, bpm));
        double words = Channel(3).Length;
        std::set<uint32_t> lengths = {Channel(3).Length};
        for (int call = 1; call < 200; ++call) {
            ASSERT_TRUE(H.Play());
            words += Channel(3).Length;
            lengths.insert(Channel(3).Length);
        }
        EXPECT_EQ(lengths, (std::set<uint32_t>{perTick, perTick + 1}));
        EXPECT_NEAR(words, WordsOfTicks(200, bpm), 1.0);
    }
}

// The shared seven-voice song sets 125 * 100 / (100 - 18) = 152 BPM in its first step: its
// ticks, one a play call, last 2.5 / 152 s each. 1216 ticks make 20 s, to within a millisecond;
// its track 3 ends step 5 with the 1120th (18.42 s).
TEST_F(TfmxSevenVoiceTest, SharedSongKeepsItsTempo) {
    ASSERT_TRUE(StartShared("Turrican2_intro_and_title"));
    ASSERT_EQ(H.Word(VoiceModeWord), 0xFFFF);
    double words = 0;
    for (int call = 0; call < 1216; ++call) {
        words += Channel(3).Length;
        ASSERT_TRUE(H.Play());
    }
    EXPECT_NEAR(words * 2 * MixPeriod / PalClock, 1216 * 2.5 / 152, 0.001);
}

TEST_F(TfmxSevenVoiceTest, MixedVoicesPlayAtTheirPitchOnChannelThree) {
    ASSERT_TRUE(Start(Build(SevenVoices(0, 5)), SquareSamples()));
    const std::vector<int8_t> buffer = MixedBuffer(4);
    EXPECT_TRUE(Audible(0));
    EXPECT_EQ(Channel(0).Period, 0x012Fu);
    // Note $2A: period 0x0097. The square wave's +96/-96 at volume 64 mix to +96/-96, and a
    // half wave of 32 bytes lasts 32 * 151 / 160 = 30.2 bytes of the buffer.
    EXPECT_EQ(std::set<int8_t>(buffer.begin(), buffer.end()), (std::set<int8_t>{-96, 96}));
    std::vector<size_t> edges;
    for (size_t i = 1; i < buffer.size(); ++i)
        if (buffer[i] != buffer[i - 1]) edges.push_back(i);
    ASSERT_GE(edges.size(), 3u);
    for (size_t i = 1; i < edges.size(); ++i) EXPECT_NEAR(double(edges[i] - edges[i - 1]), 30.2, 1.0);
}

TEST_F(TfmxSevenVoiceTest, VoiceThreeIsNotHeard) {
    ASSERT_TRUE(Start(Build(SevenVoices(0, 3)), SquareSamples()));
    const std::vector<int8_t> buffer = MixedBuffer(4);
    EXPECT_EQ(std::set<int8_t>(buffer.begin(), buffer.end()), std::set<int8_t>{0});
    EXPECT_EQ(Channel(3).Period, MixPeriod);
}

// Through the mixer: the same note on voice 0 (channel 0) and on mixed voice 4 (channel 3),
// each heard alone; and the moment the song of 50 rows at speed 0 and 125 BPM ends.
class TfmxSevenVoiceMixerTest : public TfmxSevenVoiceTest {
  protected:
    struct Heard {
        uint32_t Onset = 0;   // the first frame louder than a tenth of the peak
        double Level = 0;     // RMS of the left side over 0.1-0.9 s
        uint32_t EndPost = 0; // the frame in which the end was posted
    };
    Heard Render(int channel) {
        Tune t = SevenVoices(0, 4, 50);
        t.Patterns[1][0] = Note(0x1E, 4, 49);
        EXPECT_TRUE(Start(Build(t), SquareSamples()));
        PaulaMixer mixer(paula_family::Tfmx);
        int posts = 0;
        mixer.Attach(&H.Host, H.M.get());
        mixer.TuneFinished = [&posts] { ++posts; };
        mixer.AddElapsedSeconds = [](int32_t) {};
        mixer.SetTickRate(50);
        mixer.Reset();
        H.Host.FadeLevel = 1.0f;
        H.Host.MasterVolume = 1.0f;
        H.Host.StereoMix = 0.0f;
        H.Host.TuneLength = 0;
        for (int i = 0; i < 4; ++i) H.Host.ChannelMute[i] = i != channel;
        Heard heard;
        std::vector<int16_t> left;
        for (uint32_t frame = 0; frame < 46000; ++frame) {
            int16_t out[2];
            mixer.Render(out, sizeof out);
            left.push_back(out[0]);
            if (posts == 1 && heard.EndPost == 0) heard.EndPost = frame;
        }
        int peak = 0;
        for (int16_t s : left) peak = std::max(peak, std::abs(int(s)));
        while (heard.Onset < left.size() && std::abs(int(left[heard.Onset])) * 10 < peak) ++heard.Onset;
        double sum = 0;
        for (uint32_t i = 4410; i < 39690; ++i) sum += double(left[i]) * left[i];
        heard.Level = std::sqrt(sum / (39690 - 4410));
        EXPECT_EQ(posts, 1);
        return heard;
    }
};

TEST_F(TfmxSevenVoiceMixerTest, MixedVoicesSoundWithAndAsLoudAsPaulasAndKeepTheTempo) {
    const Heard paula = Render(0), mixed = Render(3);
    EXPECT_LT(paula.Onset, 2 * 882u); // the sequencer starts the note's macro for the second tick
    EXPECT_NEAR(double(mixed.Onset), double(paula.Onset), 10.0);
    EXPECT_GT(paula.Level, 3000.0);
    EXPECT_NEAR(mixed.Level / paula.Level, 1.0, 0.03);
    // The 51st play call sees the end: 50 ticks of 20 ms after the first, which comes at once.
    EXPECT_NEAR(double(paula.EndPost), 50 * 882.0, 10.0);
    EXPECT_EQ(mixed.EndPost, paula.EndPost);
}

} // namespace
