// The Paula mixer family on the emulated machine, with a test replay routine built by the
// replay toolkit: pitch, tick timing, the end of a tune, mutes, stereo mix, gain and the
// members' differences.
#include "ReplayHarness.h"
#include "plugins/common/PaulaMixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

// Gives paula_test_routine_routine(), the routine Start hands to the harness.
REPLAY_ROUTINE(paula_test_routine)

namespace {

// Where the routine, its set-up block and the sample data sit in the emulated machine's RAM.
constexpr uint32_t LoadAddress = 0x10000;
constexpr uint32_t DataAddress = 0x20000;
constexpr uint32_t SampleAddress = 0x30000;
// A Channel value for which the routine sets up no channel.
constexpr uint16_t NoChannel = 0xFFFF;

// The test routine's set-up block (see replay/test_routine.c).
struct RoutineSetup {
    uint16_t EndAfter = 0;
    uint16_t VoiceMode = 0;
    uint16_t Channel = NoChannel;
    uint16_t Length = 0;
    uint16_t Period = 0;
    uint16_t Volume = 0;
    uint32_t Sample = SampleAddress;
};

// Serialises the block as the 68000 reads it, high byte first: six words and then the 32-bit
// sample address, 16 bytes in all.
std::vector<uint8_t> Block(const RoutineSetup& s) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : {s.EndAfter, s.VoiceMode, s.Channel, s.Length, s.Period, s.Volume}) {
        bytes.push_back(uint8_t(w >> 8));
        bytes.push_back(uint8_t(w));
    }
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(s.Sample >> shift));
    return bytes;
}

class MixerTest : public ::testing::Test {
  protected:
    // TFMX unless a derived fixture picks another member.
    explicit MixerTest(const PaulaMixerMember& member = paula_family::Tfmx) : Mixer(member) {}

    // Loads the routine, runs its init and starts the mixer, as a plug-in's tune start does.
    void Start(const RoutineSetup& setup, std::span<const uint8_t> sample = {}) {
        const std::vector<uint8_t> block = Block(setup);
        H.Load(paula_test_routine_routine(), block);
        H.Poke(SampleAddress, sample);
        ASSERT_TRUE(H.Init(0, DataAddress));
        Mixer.Attach(&H.Host, H.M.get());
        Mixer.TuneFinished = [this] { ++Posts; };
        Mixer.AddElapsedSeconds = [this](int32_t s) { H.Host.ElapsedTime += s; };
        Mixer.FilterEnabled = 0; // exact sample values
        Mixer.SetTickRate(H.Host.ReplayRate);
        Mixer.Reset();
        H.Host.FadeLevel = 1.0f;
    }

    // Render takes a byte count: each frame is two int16 samples, left then right, so 4 bytes.
    std::vector<int16_t> Render(uint32_t frames) {
        std::vector<int16_t> out(2 * frames);
        Mixer.Render(out.data(), frames * 4);
        return out;
    }
    // Mailbox word 4 rises with each play call, so a change across a render marks a call.
    uint16_t PlayCount() const { return H.Word(MailboxWord4); }

    // Frames (from the start) at which play calls happened, rendering one frame at a time.
    std::vector<uint32_t> PlayFrames(uint32_t frames) {
        std::vector<uint32_t> at;
        int16_t out[2];
        for (uint32_t f = 0; f < frames; ++f) {
            const uint16_t before = PlayCount();
            Mixer.Render(out, 4);
            if (PlayCount() != before) at.push_back(f);
        }
        return at;
    }

    // Puts a channel straight into the registers: a constant sample of 64 bytes.
    void ConstantChannel(unsigned channel, int8_t value, int16_t volume, uint32_t period = 428) {
        const uint32_t address = SampleAddress + 0x100 * channel;
        for (uint32_t i = 0; i < 64; ++i) H.M->MainRam[(address + i) ^ 1] = uint8_t(value);
        PaulaChannel& c = H.M->PaulaChannels[channel];
        c.Address = c.Latch = address;
        c.CurrentLength = c.Length = 32;
        c.Period = period;
        c.Volume = volume;
        c.Position = 0.0;
        H.M->Dmacon |= uint16_t(1u << channel);
    }

    ReplayHarness H{LoadAddress, DataAddress};
    PaulaMixer Mixer;
    int Posts = 0;
};

// Frequency of the left channel from its rising zero crossings.
double MeasuredFrequency(const std::vector<int16_t>& out) {
    int64_t first = -1, last = -1, count = 0;
    for (size_t f = 1; f < out.size() / 2; ++f) {
        if (out[2 * (f - 1)] < 0 && out[2 * f] >= 0) {
            if (first < 0) first = int64_t(f);
            last = int64_t(f);
            ++count;
        }
    }
    if (count < 2) return 0.0;
    return double(count - 1) * PaulaMixer::SampleRate / double(last - first);
}

// First half at level, second half at −level, so one pass over the sample is one cycle.
std::vector<uint8_t> SquareWave(size_t bytes, int8_t level) {
    std::vector<uint8_t> wave(bytes);
    for (size_t i = 0; i < bytes; ++i) wave[i] = uint8_t(i < bytes / 2 ? level : -level);
    return wave;
}

TEST_F(MixerTest, ChannelSoundsAtThePaulaClockOverPeriodAndSampleLength) {
    struct Case {
        uint16_t Period;
        uint16_t Words;
        double Hz;
    };
    // 3546895 (the PAL clock) / period / bytes
    for (const Case& c :
         {Case{428, 16, 258.97}, Case{214, 16, 517.95}, Case{856, 8, 258.97}, Case{254, 64, 109.09}}) {
        RoutineSetup setup;
        setup.Channel = 0;
        setup.Length = c.Words;
        setup.Period = c.Period;
        setup.Volume = 64;
        Start(setup, SquareWave(2 * c.Words, 100));
        // Worked: 3546895 / 428 = 8287.1 bytes a second, over a 32-byte wave 258.97 Hz; halving
        // the period doubles it. Four seconds give about a thousand crossings for the average.
        EXPECT_NEAR(MeasuredFrequency(Render(4 * 44100)), c.Hz, 0.5) << "period " << c.Period;
    }
}

TEST_F(MixerTest, StepLongerThanTheSampleStaysInsideTheLoop) {
    // A one-word loop at a very low period passes the loop's end several times per frame.
    RoutineSetup setup;
    setup.Channel = 0;
    setup.Length = 1;
    // Period 20 steps 3546895 / 20 / 44100 ≈ 4.02 bytes a frame through a 2-byte loop, so the
    // position wraps twice within a frame; any read beyond the two bytes would give 127 instead of
    // 50.
    setup.Period = 20;
    setup.Volume = 64;
    std::vector<uint8_t> sample = {50, 50};
    sample.resize(4096, 127); // what a runaway position would read
    Start(setup, sample);
    const std::vector<int16_t> out = Render(44100);
    for (size_t f = 0; f < out.size() / 2; ++f) ASSERT_EQ(out[2 * f], 50 * 64) << "frame " << f;
    EXPECT_LT(H.M->PaulaChannels[0].Position, 2.0);
}

TEST_F(MixerTest, SampleAtAnOddAddressPlaysTheBytesTheAddressCounterReads) {
    Start({});
    constexpr uint32_t At = 0x40001;
    for (uint32_t i = 0; i < 8; ++i) H.M->MainRam[(At + i) ^ 1] = uint8_t(10 + i);
    PaulaChannel& c = H.M->PaulaChannels[0];
    c.Address = c.Latch = At;
    c.CurrentLength = c.Length = 4;
    c.Period = 80; // just over a byte per frame
    c.Volume = 64;
    H.M->Dmacon = 0x1;
    // At 1.005 bytes a frame, frame i reads the byte at 0x40001 + i, so the odd start is not
    // rounded to a word.
    for (int i = 0; i < 6; ++i) {
        Render(1);
        EXPECT_EQ(Mixer.ChannelSample[0], 10 + i) << "frame " << i;
    }
}

TEST_F(MixerTest, ReadsStayInsideRamAtItsTopAndForZeroLengthOrPeriod) {
    Start({});
    // Byte 0 holds 77 so that a read wrapping from the top of RAM shows it.
    H.M->MainRam[0 ^ 1] = 77; // the address counter wraps to the bottom of RAM
    PaulaChannel& c = H.M->PaulaChannels[0];
    c.Address = c.Latch = 0xFFFFF;
    c.CurrentLength = c.Length = 0; // the full 65536 words
    // Period 124 steps about 0.6486 bytes a frame, so 88200 frames pass about 57200 bytes beyond
    // the start at 0xFFFFF.
    c.Period = 124;
    c.Volume = 64;
    PaulaChannel& d = H.M->PaulaChannels[1];
    d.Address = d.Latch = 0xFFFF0;
    d.CurrentLength = d.Length = 4;
    // Channel 1 with period 0 plays alongside near the top of RAM; the render only has to finish.
    d.Period = 0;
    d.Volume = 64;
    H.M->Dmacon = 0x3;
    Render(2 * 44100);
    EXPECT_EQ(Mixer.ChannelSample[0], 0) << "well past address 0 by now";
    // After Reset the channel is put back at 0xFFFFF with position 1.0, so the next read is one
    // byte further: address 0x100000 wraps to 0 and gives 77.
    Mixer.Reset();
    c.Address = 0xFFFFF;
    c.Position = 1.0;
    Render(1);
    EXPECT_EQ(Mixer.ChannelSample[0], 77);
}

TEST_F(MixerTest, FourVoiceTicksFallEvery88200OverRateFrames) {
    struct Case {
        int32_t Rate;
        uint32_t Frames;
    };
    // Play calls fall every 44100 / rate frames from frame 0: 50 Hz gives 882, 60 gives 735, 200
    // gives 220 and 71 gives 621.1, so calls at 0, 621, 1242 and 1863; 3 × Frames + 1 frames hold
    // exactly four.
    for (const Case& c : {Case{50, 882}, Case{60, 735}, Case{200, 220}, Case{71, 621}}) {
        H.Host.ReplayRate = c.Rate;
        Start({});
        const std::vector<uint32_t> at = PlayFrames(3 * c.Frames + 1);
        ASSERT_EQ(at.size(), 4u) << "rate " << c.Rate;
        for (size_t i = 0; i < at.size(); ++i) EXPECT_EQ(at[i], i * c.Frames) << "rate " << c.Rate;
    }
}

TEST_F(MixerTest, TickRateOutsideOneTo44100IsClamped) {
    H.Host.ReplayRate = 0;
    Start({});
    // Rate 0 is taken as 1, a call every 44100 frames; 100000 is taken as 44100, a call every
    // frame.
    EXPECT_EQ(PlayFrames(2 * 44100 + 1), (std::vector<uint32_t>{0, 44100, 88200}));
    H.Host.ReplayRate = 100000;
    Start({});
    EXPECT_EQ(PlayFrames(5), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
}

TEST_F(MixerTest, PlayCallsPerTickMultiplyCallsTicksAndSeconds) {
    // Four calls per tick at the default 50 Hz give 200 calls and 200 ticks in one second of
    // audio, and the elapsed seconds follow them: 200 / 50 = 4.
    H.Host.PlayCallsPerTick = 4;
    Start({});
    Render(44100);
    EXPECT_EQ(PlayCount(), 200);
    EXPECT_EQ(Mixer.TickCount, 200);
    EXPECT_EQ(H.Host.ElapsedTime, 4);
}

TEST_F(MixerTest, OnlyWholeFramesAreWritten) {
    Start({});
    ConstantChannel(0, 10, 64);
    // 10 bytes hold two whole frames and half of a third; the half frame's two samples stay
    // untouched. Each written sample is 10 × 64 = 640.
    int16_t out[6] = {0, 0, 0, 0, 0x5555, 0x5555};
    Mixer.Render(out, 10);
    EXPECT_EQ(out[0], 640);
    EXPECT_EQ(out[2], 640);
    EXPECT_EQ(out[4], 0x5555);
    EXPECT_EQ(out[5], 0x5555);
}

TEST_F(MixerTest, MutesStereoMixAndMasterVolume) {
    Start({});
    ConstantChannel(0, 100, 64); // left pair
    ConstantChannel(1, 50, 32);  // right pair
    struct Case {
        float Mix;
        float Volume;
        uint8_t Mute0;
        int16_t Left;
        int16_t Right;
    };
    // With mix 0 the left is 100 × 64 = 6400 and the right 50 × 32 = 1600; mix m gives left (1 −
    // m) × 6400 + m × 1600, so 0.25 gives 4800 + 400 = 5200 and the right 1200 + 1600 = 2800; 0.5
    // gives 4000 on both; volume 0.5 halves each side; muting channel 0 silences only the left.
    for (const Case& c :
         {Case{0.0f, 1.0f, 0, 6400, 1600}, Case{0.5f, 1.0f, 0, 4000, 4000}, Case{0.25f, 1.0f, 0, 5200, 2800},
          Case{0.0f, 0.5f, 0, 3200, 800}, Case{0.0f, 1.0f, 1, 0, 1600}}) {
        H.Host.StereoMix = c.Mix;
        H.Host.MasterVolume = c.Volume;
        H.Host.ChannelMute[0] = c.Mute0;
        const std::vector<int16_t> out = Render(1);
        EXPECT_EQ(out[0], c.Left) << "mix " << c.Mix << " volume " << c.Volume;
        EXPECT_EQ(out[1], c.Right) << "mix " << c.Mix << " volume " << c.Volume;
    }
}

TEST_F(MixerTest, FullScaleAtDoubleVolumeStaysWithin16Bits) {
    H.Host.MasterVolume = 2.0f;
    // Two channels per side at full scale and double volume: 127 × 64 × 2 × 2 = 32512 and −128 ×
    // 64 × 2 × 2 = −32768, the extremes of int16.
    for (int8_t level : {int8_t(127), int8_t(-128)}) {
        Start({});
        ConstantChannel(0, level, 64);
        ConstantChannel(3, level, 64);
        ConstantChannel(1, level, 64);
        ConstantChannel(2, level, 64);
        const std::vector<int16_t> out = Render(1);
        EXPECT_EQ(out[0], level > 0 ? 32512 : -32768);
        EXPECT_EQ(out[1], level > 0 ? 32512 : -32768);
    }
}

TEST_F(MixerTest, AllMutedIsSilentButPlayAndFadeGoOn) {
    Start({});
    ConstantChannel(0, 100, 64);
    ConstantChannel(2, 100, 64);
    for (uint8_t& mute : H.Host.ChannelMute) mute = 1;
    // Every channel muted gives silence, yet one second still makes 50 play calls, and the fade-in
    // from 0 in steps of 0.001 reaches 1.0 and stops there.
    H.Host.FadeLevel = 0.0f;
    H.Host.FadeInStep = 0.001f;
    const std::vector<int16_t> out = Render(44100);
    for (int16_t s : out) ASSERT_EQ(s, 0);
    EXPECT_EQ(PlayCount(), 50);
    EXPECT_FLOAT_EQ(H.Host.FadeLevel, 1.0f);
}

TEST_F(MixerTest, FadeOutStopsAtZero) {
    Start({});
    ConstantChannel(0, 100, 64);
    // With Playing cleared the fade-out runs: the step is taken before each frame, so frame 0
    // plays at 0.5 − 0.2 = 0.3, frame 1 at 0.1, and from frame 2 the level is held at 0, never
    // below; out[6] is frame 3's left sample.
    H.Host.Playing = 0;
    H.Host.FadeLevel = 0.5f;
    H.Host.FadeOutStep = 0.2f;
    const std::vector<int16_t> out = Render(4);
    EXPECT_EQ(out[0], int16_t(6400 * 0.3f));
    EXPECT_EQ(out[6], 0);
    EXPECT_EQ(H.Host.FadeLevel, 0.0f);
}

TEST_F(MixerTest, ChannelWithoutDmaIsSilentAndHoldsItsPosition) {
    Start({});
    ConstantChannel(0, 100, 64);
    // With Dmacon cleared the channel is silent and its position of 3.5 does not advance over 100
    // frames.
    H.M->Dmacon = 0;
    H.M->PaulaChannels[0].Position = 3.5;
    const std::vector<int16_t> out = Render(100);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(Mixer.ChannelSample[0], 0);
    EXPECT_EQ(H.M->PaulaChannels[0].Position, 3.5);
}

TEST_F(MixerTest, FilterSettingsAreTakenUpAtTheNextBuffer) {
    Start({});
    // Filter settings are copied into both filters when a buffer is rendered; resonance keeps its
    // 0.6 default.
    Mixer.FilterEnabled = 1;
    Mixer.FilterCutoff = 0.75f;
    Render(10);
    EXPECT_EQ(Mixer.FilterLeft.Cutoff(), 0.75f);
    EXPECT_EQ(Mixer.FilterRight.Resonance(), 0.6f);
}

// The end of a tune, by tick count and by end flag, in every member.
struct EndCase {
    const PaulaMixerMember* Member;
    int32_t TuneLength;
    uint16_t EndAfter;
    uint16_t PostAfterCall; // 0: no post within 300 calls
};

// Builds the fixture over the member its parameter names.
class EndTest : public MixerTest, public ::testing::WithParamInterface<EndCase> {
  protected:
    EndTest() : MixerTest(*GetParam().Member) {}
};

// PostAfterCall is compared with the play count read inside TuneFinished; 300 × 882 frames are 300
// ticks at the default 50 Hz.
TEST_P(EndTest, PostsOnceAfterTheRightCall) {
    const EndCase& c = GetParam();
    H.Host.TuneLength = c.TuneLength;
    RoutineSetup setup;
    setup.EndAfter = c.EndAfter;
    Start(setup);
    uint16_t postedAt = 0;
    Mixer.TuneFinished = [&] {
        ++Posts;
        postedAt = PlayCount();
    };
    Render(300 * 882);
    EXPECT_EQ(Posts, c.PostAfterCall ? 1 : 0);
    EXPECT_EQ(postedAt, c.PostAfterCall);
    // After posting, TuneLength is set to 0x7FFFFFFF, and the count above shows no second post
    // within 300 calls.
    if (c.PostAfterCall) {
        EXPECT_EQ(H.Host.TuneLength, 0x7FFFFFFF);
    }
}

// A tune length of 100 posts after call 102 in every member, also alongside an end flag of 5 for
// TFMX; the flag alone posts after call 5 for TFMX and FC and after call 2 for DW; Hippel with
// neither posts nothing.
INSTANTIATE_TEST_SUITE_P(
    Members, EndTest,
    ::testing::Values(EndCase{&paula_family::Tfmx, 100, 0, 102}, EndCase{&paula_family::Hippel, 100, 0, 102},
                      EndCase{&paula_family::FutureComposer, 100, 0, 102},
                      EndCase{&paula_family::DavidWhittaker, 100, 0, 102},
                      EndCase{&paula_family::Tfmx, 0, 5, 5}, EndCase{&paula_family::FutureComposer, 0, 5, 5},
                      EndCase{&paula_family::Hippel, 0, 0, 0}, EndCase{&paula_family::Tfmx, 100, 5, 102},
                      EndCase{&paula_family::DavidWhittaker, 0, 5, 2}),
    [](const ::testing::TestParamInfo<EndCase>& info) {
        // Joins the member's name, the length and the flag so each case has its own test name.
        const EndCase& c = info.param;
        return std::string(c.Member->Name) + "_length" + std::to_string(c.TuneLength) + "_flag" +
               std::to_string(c.EndAfter);
    });

TEST_F(MixerTest, NoEndReportWhileNotPlaying) {
    // A length of 10 would end within 20 ticks, but with Playing cleared the 20 play calls go on
    // and no end is posted.
    H.Host.TuneLength = 10;
    Start({});
    H.Host.Playing = 0;
    Render(20 * 882);
    EXPECT_EQ(Posts, 0);
    EXPECT_EQ(PlayCount(), 20);
}

// What a channel does at the end of its sample, per member.
TEST(PaulaMixerSampleEnd, RemainderOrRestartByMember) {
    struct Case {
        const PaulaMixerMember* Member;
        bool SameRegion;
        bool KeepsRemainder;
        uint32_t Address; // after the end
    };
    // The address after the end is always the latch; Hippel drops the remainder only when the
    // latch lies in another region, while TFMX and DW keep it either way.
    for (const Case& c :
         {Case{&paula_family::Tfmx, false, true, 0x41000}, Case{&paula_family::Tfmx, true, true, 0x40000},
          Case{&paula_family::Hippel, false, false, 0x41000},
          Case{&paula_family::Hippel, true, true, 0x40000},
          Case{&paula_family::DavidWhittaker, false, true, 0x41000}}) {
        ReplayHarness h(LoadAddress, DataAddress);
        PaulaMixer mixer(*c.Member);
        mixer.Attach(&h.Host, h.M.get());
        h.Load(paula_test_routine_routine(), Block({}));
        ASSERT_TRUE(h.Init(0, DataAddress));
        PaulaChannel& ch = h.M->PaulaChannels[2];
        ch.Address = 0x40000;
        ch.Latch = c.SameRegion ? 0x40000 : 0x41000;
        ch.CurrentLength = ch.Length = 1;
        ch.Period = 108; // about 0.75 bytes per frame: the third frame passes the end of 2 bytes
        // Worked: 3546895 / 108 / 44100 ≈ 0.7447, so three frames take the position to 2.234,
        // 0.234 past the end of the two-byte sample; members that keep the remainder start the
        // latch there, the others at 0.
        const double step = PaulaMixer::PaulaClock / 108 / 44100;
        h.M->Dmacon = 0x4;
        int16_t out[6];
        // sizeof out is 12 bytes, three frames.
        mixer.Render(out, sizeof out);
        EXPECT_NEAR(ch.Position, c.KeepsRemainder ? 3 * step - 2 : 0.0, 1e-9) << c.Member->Name;
        EXPECT_EQ(ch.Address, c.Address) << c.Member->Name;
    }
}

// Seven voices: play calls follow channel 3 instead of the clock.
TEST_F(MixerTest, SevenVoicePlayCallsFollowChannel3) {
    RoutineSetup setup;
    setup.VoiceMode = 0xFFFF;
    setup.Channel = 3;
    setup.Length = 100; // 200 bytes at ~0.4965 bytes per frame: one pass takes 402.8 frames
    setup.Period = 162;
    setup.Volume = 64;
    Start(setup, SquareWave(200, 50));
    const std::vector<uint32_t> at = PlayFrames(44100);
    ASSERT_GE(at.size(), 3u);
    EXPECT_EQ(at[0], 403u) << "the first call waits for channel 3's first pass";
    // One pass lasts 200 / (3546895 / 162 / 44100) ≈ 402.8 frames; the mean gap between calls must
    // be within a frame of it.
    const double pass = 200.0 / (PaulaMixer::PaulaClock / 162 / 44100);
    EXPECT_NEAR(double(at.back() - at[0]) / double(at.size() - 1), pass, 1.0);
    // Ticks and elapsed seconds still follow the clock: one second at 50 Hz makes 50 ticks and 1
    // second.
    EXPECT_EQ(Mixer.TickCount, 44100 / 882);
    EXPECT_EQ(H.Host.ElapsedTime, 1);
}

TEST_F(MixerTest, OtherVoiceModesStopPlayCallsButChannelsSound) {
    RoutineSetup setup;
    // With the voice mode word at 1 the TFMX member makes no play calls, yet channel 1, set
    // straight into the registers, still sounds: 20 × 64 = 1280 on the right.
    setup.VoiceMode = 0x0001;
    Start(setup);
    ConstantChannel(1, 20, 64);
    const std::vector<int16_t> out = Render(44100);
    EXPECT_EQ(PlayCount(), 0);
    EXPECT_EQ(out[1], 1280);
}

class FourVoiceMemberTest : public MixerTest {
  protected:
    FourVoiceMemberTest() : MixerTest(paula_family::FutureComposer) {}
};

TEST_F(FourVoiceMemberTest, IgnoresTheVoiceModeWord) {
    RoutineSetup setup;
    setup.VoiceMode = 0xFFFF;
    Start(setup);
    // Calls at frames 0 and 882, the plain 50 Hz timing, although the voice mode word is 0xFFFF.
    EXPECT_EQ(PlayFrames(883), (std::vector<uint32_t>{0, 882}));
}

class AudioInterruptTest : public MixerTest {
  protected:
    AudioInterruptTest() : MixerTest(paula_family::DavidWhittaker) {}
};

// A tune's own level-4 handler answers each block that channel 0 starts while its audio
// interrupt is enabled: before the next frame, so that the latch it writes is the block after.
TEST_F(AudioInterruptTest, EveryReloadRunsTheTunesHandlerBeforeTheNextFrame) {
    // Where the handler's code goes, the word it counts its calls in, and a second 64-byte block
    // filled with −30.
    constexpr uint32_t Handler = 0x8000, Calls = 0x300, Second = SampleAddress + 0x1000;
    Start(RoutineSetup{});
    // addq.w #1,$300 / move.l #Second,$dff0a0 / move.w #$0080,$dff09c / rte
    const uint16_t code[] = {0x5279,           0x0000, 0x0300, 0x23FC, uint16_t(Second >> 16),
                             uint16_t(Second), 0x00DF, 0xF0A0, 0x33FC, 0x0080,
                             0x00DF,           0xF09C, 0x4E73};
    for (size_t i = 0; i < std::size(code); ++i) H.PokeWord(Handler + 2 * uint32_t(i), code[i]);
    // 0x70 is the 68000's level-4 autovector, so the handler runs for audio interrupt requests.
    H.PokeLong(0x70, Handler);
    for (uint32_t i = 0; i < 64; ++i) H.M->MainRam[(Second + i) ^ 1] = uint8_t(-30);
    ConstantChannel(0, 20, 64);
    // At period 428 a frame steps about 0.1879 bytes, so a 64-byte block lasts about 340.6 frames
    // and 2000 frames reach 5 reloads (5.87, truncated).
    const double blockFrames = 64.0 / (PaulaMixer::PaulaClock / 428.0 / PaulaMixer::SampleRate);
    const uint32_t frames = 2000;
    const auto expectedCalls = uint16_t(double(frames) / blockFrames);

    // Without the channel's enable bit the requests are raised but answer nothing.
    H.M->Intena = paula::InterruptMaster;
    Render(frames);
    EXPECT_EQ(H.Word(Calls), 0);
    EXPECT_EQ(H.M->Intreq, paula::AudioInterruptBit(0));

    // Clears the leftover request and restarts the channel on the first sample so the second run
    // begins like the first.
    H.M->Intreq = 0;
    ConstantChannel(0, 20, 64);
    H.M->Intena = paula::InterruptMaster | paula::AudioInterruptBit(0);
    const std::vector<int16_t> out = Render(frames);
    EXPECT_EQ(H.Word(Calls), expectedCalls);
    // The handler's Intreq write clears the request each time, and no emulation error is flagged.
    EXPECT_EQ(H.M->Intreq, 0);
    EXPECT_EQ(H.Host.EmulationError, 0);
    // The first block plays the first sample; the reload that the first answer prepared plays
    // the second.
    const auto firstReload = uint32_t(blockFrames);
    // The reload near frame 340 still plays the first sample, because its latch was set before the
    // handler ran; the handler's latch is played from the second reload near frame 681.
    EXPECT_EQ(out[2 * (firstReload - 2)], 20 * 64);
    EXPECT_EQ(out[2 * (firstReload + 4)], 20 * 64);
    EXPECT_EQ(out[2 * (2 * firstReload + 4)], -30 * 64);
    EXPECT_EQ(out[2 * (frames - 1)], -30 * 64);
}

} // namespace

namespace {

// FNV-1a over the samples.
uint64_t Fingerprint(const std::vector<int16_t>& samples) {
    // FNV-1a's 64-bit offset basis and prime; each sample adds its low byte, then its high byte.
    uint64_t hash = 0xCBF29CE484222325ull;
    for (int16_t s : samples) {
        for (int shift : {0, 8}) {
            hash ^= uint8_t(uint16_t(s) >> shift);
            hash *= 0x100000001B3ull;
        }
    }
    return hash;
}

// The output of a fixed scene, filter on and off, pins the mixing arithmetic: four channels of
// pseudo-random bytes at different periods, lengths and volumes, latches elsewhere than the
// start, a loop shorter than one frame's step, stereo mix, gain, a fade-in, buffers of uneven
// size and a muted channel in the last one.
TEST_F(MixerTest, OutputOfAFixedSceneIsPinned) {
    struct Voice {
        uint32_t Start, Words, Loop, LoopWords, Period;
        int16_t Volume;
    };
    const Voice voices[] = {{0x000, 100, 0x040, 20, 428, 64},
                            {0x100, 37, 0x100, 37, 301, 50},
                            {0x300, 200, 0x500, 1, 113, 33},
                            {0x600, 3, 0x610, 1, 30, 64}};
    const auto render = [&](uint16_t filter) {
        Start({});
        // A fixed seed and a linear congruential step fill 2 KiB of sample bytes identically each
        // run, taking bits 16 to 23 of each state.
        uint32_t seed = 12345;
        for (uint32_t i = 0; i < 0x800; ++i) {
            seed = seed * 1103515245u + 12345u;
            H.M->MainRam[(SampleAddress + i) ^ 1] = uint8_t(seed >> 16);
        }
        for (unsigned j = 0; j < 4; ++j) {
            PaulaChannel& c = H.M->PaulaChannels[j];
            // Each channel plays its first block from Start and then loops on the latch region,
            // which lies elsewhere except for channel 1.
            c.Address = SampleAddress + voices[j].Start;
            c.CurrentLength = voices[j].Words;
            c.Latch = SampleAddress + voices[j].Loop;
            c.Length = voices[j].LoopWords;
            c.Period = voices[j].Period;
            c.Volume = voices[j].Volume;
            c.Position = 0.0;
            H.M->Dmacon |= uint16_t(1u << j);
        }
        H.Host.StereoMix = 0.3f;
        H.Host.MasterVolume = 1.5f;
        H.Host.FadeLevel = 0.0f;
        H.Host.FadeInStep = 1.0f / 3000.0f;
        Mixer.FilterEnabled = filter;
        std::vector<int16_t> all;
        // Three 8820-byte buffers of 2205 frames and one of 1234 bytes, of which 308 whole frames
        // are rendered; channel 2 is muted for the last.
        for (uint32_t bytes : {8820u, 8820u, 8820u, 1234u}) {
            if (bytes == 1234u) H.Host.ChannelMute[2] = 1;
            const std::vector<int16_t> out = Render(bytes / 4);
            all.insert(all.end(), out.begin(), out.end());
        }
        return Fingerprint(all);
    };
    // Any change in the mixing arithmetic, with the filter off or on, changes these fingerprints.
    EXPECT_EQ(render(0), 3345449351637998298u);
    EXPECT_EQ(render(1), 4672176537366957379u);
}

} // namespace

namespace {

// The same under seven-voice timing, where play calls follow channel 3: the output, the tick
// and second counts and the play calls of a scene pin where each run of frames ends. Channel 3
// either plays a long sample into a shorter loop, or a loop shorter than one frame's step (a
// play call after every frame); two calls per tick for part of the time; TFMX and Hippel ends.
class SevenVoiceSceneTest : public MixerTest, public ::testing::WithParamInterface<std::tuple<bool, bool>> {
  protected:
    // The first parameter picks Hippel over TFMX, the second the short loop on channel 3.
    SevenVoiceSceneTest() : MixerTest(std::get<0>(GetParam()) ? paula_family::Hippel : paula_family::Tfmx) {}
};

TEST_P(SevenVoiceSceneTest, OutputAndCountsArePinned) {
    const auto [hippel, shortLoop] = GetParam();
    struct Voice {
        uint32_t Start, Words, Loop, LoopWords, Period;
        int16_t Volume;
    };
    const Voice voices[] = {{0x000, 100, 0x040, 20, 428, 64},
                            {0x100, 37, 0x100, 37, 301, 50},
                            {0x300, 200, 0x500, 1, 113, 33},
                            shortLoop ? Voice{0x600, 3, 0x610, 1, 30, 64}
                                      : Voice{0x600, 150, 0x680, 40, 200, 64}};
    struct Pin {
        uint64_t Unfiltered, Filtered;
        int32_t Ticks, Seconds;
        uint16_t Calls;
    };
    const auto render = [&](uint16_t filter) {
        RoutineSetup setup;
        setup.VoiceMode = 0xFFFF;
        Start(setup);
        uint32_t seed = 12345;
        for (uint32_t i = 0; i < 0x800; ++i) {
            seed = seed * 1103515245u + 12345u;
            H.M->MainRam[(SampleAddress + i) ^ 1] = uint8_t(seed >> 16);
        }
        for (unsigned j = 0; j < 4; ++j) {
            PaulaChannel& c = H.M->PaulaChannels[j];
            c.Address = SampleAddress + voices[j].Start;
            c.CurrentLength = voices[j].Words;
            c.Latch = SampleAddress + voices[j].Loop;
            c.Length = voices[j].LoopWords;
            c.Period = voices[j].Period;
            c.Volume = voices[j].Volume;
            c.Position = 0.0;
            H.M->Dmacon |= uint16_t(1u << j);
        }
        H.Host.StereoMix = 0.3f;
        H.Host.MasterVolume = 1.5f;
        H.Host.FadeLevel = 0.0f;
        H.Host.FadeInStep = 1.0f / 3000.0f;
        H.Host.PlayCallsPerTick = 1;
        H.Host.ElapsedTime = 0;
        Mixer.FilterEnabled = filter;
        std::vector<int16_t> all;
        // Buffers whose index % 7 is 3 are 308 frames and the others 2205; from buffer 30 each
        // tick makes two play calls, and from buffer 50 channel 2 is muted.
        for (int buffer = 0; buffer < 60; ++buffer) {
            if (buffer == 30) H.Host.PlayCallsPerTick = 2;
            if (buffer == 50) H.Host.ChannelMute[2] = 1;
            const std::vector<int16_t> out = Render(buffer % 7 == 3 ? 1234 / 4 : 8820 / 4);
            all.insert(all.end(), out.begin(), out.end());
        }
        // The Pin carries only the counts here; the fingerprint is returned beside it.
        return std::pair(Fingerprint(all), Pin{0, 0, Mixer.TickCount, H.Host.ElapsedTime, PlayCount()});
    };
    const auto [unfiltered, counts] = render(0);
    const auto [filtered, again] = render(1);
    // The filter changes the samples only, not how many ticks pass.
    EXPECT_EQ(again.Ticks, counts.Ticks);
    // [Hippel][short loop]
    const Pin pins[2][2] = {{{14914730518828501453u, 11411042940017823017u, 194, 3, 861},
                             {9041727983823258179u, 15905875576056505846u, 130, 2, 40817}},
                            {{14463662543980307699u, 4109886118078722732u, 194, 3, 861},
                             {5856885229091269534u, 7515293129879935508u, 130, 2, 40817}}};
    // The counts depend on the loop alone and match for both members; the fingerprints differ by
    // member and by filter.
    const Pin& pin = pins[hippel][shortLoop];
    EXPECT_EQ(unfiltered, pin.Unfiltered);
    EXPECT_EQ(filtered, pin.Filtered);
    EXPECT_EQ(counts.Ticks, pin.Ticks);
    EXPECT_EQ(counts.Seconds, pin.Seconds);
    EXPECT_EQ(counts.Calls, pin.Calls);
}

// All four pairings of member and loop.
INSTANTIATE_TEST_SUITE_P(MembersAndLoops, SevenVoiceSceneTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

} // namespace
