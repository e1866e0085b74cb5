// The DMA mixer against the stand-in routine: which bytes it plays at each rate and mode, when
// it calls the Timer A routine, what it does at frame ends, stops and broken frames, the mutes
// and the end of the tune.
#include "DmaMixerHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace tsd_fixture;

// Source samples consumed after n output frames at a rate: floor(n * rate / 44100).
uint64_t Consumed(uint64_t n, uint32_t rate) {
    return n * rate / 44100;
}

// Mono modes play one byte per source sample on both channels; stereo modes play byte pairs,
// left the even byte and right the odd one. Frames loop without a gap.
TEST(DmaMixerTest, PlaysTheFrameBytesAtTheModeRate) {
    struct Case {
        uint8_t Mode;
        uint32_t Rate;
        bool Mono;
    };
    for (const Case c :
         {Case{0x81, 12517, true}, Case{0x80, 6258, true}, Case{0x01, 12517, false}, Case{0x02, 25033, false},
          Case{0x00, 6258, false}, Case{0x03, 50066, false}, Case{0x83, 50066, true}}) {
        SCOPED_TRACE(int(c.Mode));
        DmaMixerHarness h;
        SoundSetup setup;
        setup.Mode = c.Mode;
        setup.TimerMode = 0; // no routine calls
        ASSERT_TRUE(h.Start(File(setup)));
        const uint32_t frames = 3000;
        const std::vector<int16_t> out = h.Render(frames);
        for (uint32_t i = 0; i < frames; ++i) {
            const uint64_t n = Consumed(i, c.Rate);
            const uint64_t left = c.Mono ? n % 256 : 2 * n % 256;
            const uint64_t right = c.Mono ? left : left + 1;
            ASSERT_EQ(out[2 * i], (int(left) - 128) * 128) << i;
            ASSERT_EQ(out[2 * i + 1], (int(right) - 128) * 128) << i;
        }
        EXPECT_EQ(h.Calls(), 0);
        EXPECT_EQ(h.Mixer.TickCount, 0);
    }
}

// Timer A in event-count mode calls the routine at every TADR-th frame end; TADR 0 counts 256.
// Any other Timer A mode loops the frames without calls.
TEST(DmaMixerTest, TimerACountsFrameEnds) {
    struct Case {
        uint8_t Data, Mode;
        uint32_t EndsPerCall; // 0: never called
    };
    const uint32_t frames = 30000, frameBytes = 16;
    const uint64_t ends = Consumed(frames, 12517) / frameBytes;
    for (const Case c : {Case{1, 8, 1}, Case{4, 8, 4}, Case{0, 8, 256}, Case{4, 1, 0}, Case{4, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "TADR " << int(c.Data) << " TACR " << int(c.Mode));
        DmaMixerHarness h;
        SoundSetup setup;
        setup.TimerData = c.Data;
        setup.TimerMode = c.Mode;
        setup.FrameEnd = setup.FrameStart + frameBytes;
        ASSERT_TRUE(h.Start(File(setup)));
        const std::vector<int16_t> out = h.Render(frames);
        const uint64_t calls = c.EndsPerCall == 0 ? 0 : ends / c.EndsPerCall;
        EXPECT_EQ(h.Calls(), calls);
        EXPECT_EQ(uint64_t(h.Mixer.TickCount), calls);
        // Still looping at the end: the last frame plays the frame's bytes.
        EXPECT_EQ(out[2 * (frames - 1)], (int(Consumed(frames - 1, 12517) % frameBytes) - 128) * 128);
    }
}

// The play calls per tick repeat the routine at each counted frame end; the seconds follow the
// tick rate.
TEST(DmaMixerTest, CallsPerTickAndSeconds) {
    DmaMixerHarness h;
    SoundSetup setup;
    setup.FrameEnd = setup.FrameStart + 250; // 12517 / 250: about 50 frame ends a second
    h.Host.PlayCallsPerTick = 2;
    ASSERT_TRUE(h.Start(File(setup)));
    h.Render(44100 * 2);
    const uint64_t ends = Consumed(44100 * 2, 12517) / 250;
    EXPECT_EQ(h.Calls(), 2 * ends);
    EXPECT_EQ(uint64_t(h.Mixer.TickCount), 2 * ends);
    EXPECT_EQ(h.Seconds, int32_t(2 * ends / 50));
    EXPECT_EQ(h.Mixer.TickOfSecond, int32_t(2 * ends % 50));
}

// A frame without the loop bit plays once and stops the sound; the position then stays, and
// nothing more is read or called.
TEST(DmaMixerTest, StoppedSoundIsSilentAndStays) {
    DmaMixerHarness h;
    SoundSetup setup;
    setup.Control = 0x01;
    ASSERT_TRUE(h.Start(File(setup)));
    const std::vector<int16_t> out = h.Render(2000); // 256 bytes take 902 frames
    EXPECT_EQ(out[2 * 100], (int(Consumed(100, 12517)) - 128) * 128);
    EXPECT_EQ(h.M->DmaRegisters[dma::Control], 0);
    EXPECT_EQ(h.M->DmaPosition, 0u);
    for (uint32_t i = 910; i < 2000; ++i) ASSERT_EQ(out[2 * i], 0) << i;
    h.Render(5000);
    EXPECT_EQ(h.M->DmaPosition, 0u);
    EXPECT_EQ(h.Calls(), 0);
}

// Before the routine has started a frame, and while the frame registers point outside RAM or
// end before they start, the mixer plays silence and never reads outside RAM.
TEST(DmaMixerTest, FramesOutsideRamOrInvertedAreSilent) {
    struct Case {
        uint8_t Control;
        uint32_t Start, End;
        bool Sound;
    };
    for (const Case c :
         {Case{0x00, FrameAddress, FrameAddress + 256, false}, Case{0x03, 0xFFFF00, 0xFFFFFF, false},
          Case{0x03, 0x100000, 0x100100, false}, Case{0x03, FrameAddress + 256, FrameAddress, false},
          Case{0x03, 0xFFF00, 0x1FFFFF, false}, Case{0x03, FrameAddress, FrameAddress + 256, true}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.Start << "-" << c.End);
        DmaMixerHarness h;
        SoundSetup setup;
        setup.Control = c.Control;
        setup.FrameStart = c.Start;
        setup.FrameEnd = c.End;
        ASSERT_TRUE(h.Start(File(setup)));
        if (c.Control == 0) h.M->DmaFrameStart = h.M->DmaFrameEnd = nullptr; // as before any tune
        const std::vector<int16_t> out = h.Render(4000);
        bool sound = false;
        for (int16_t s : out) sound |= s != 0;
        EXPECT_EQ(sound, c.Sound);
        const EmuMachine& m = *h.M;
        if (m.DmaFrameStart != nullptr) {
            EXPECT_GE(m.DmaFrameStart, m.MainRam);
            EXPECT_LE(m.DmaFrameEnd, m.MainRam + EmuMachine::RamSize);
        }
    }
}

// The frame registers are taken again at each frame end: a routine that moves them past the end
// of RAM gets silence from the next frame on, not bytes from outside RAM.
TEST(DmaMixerTest, ReloadedFramesStayInsideRam) {
    DmaMixerHarness h;
    SoundSetup setup;
    ASSERT_TRUE(h.Start(File(setup)));
    h.Render(100);
    uint8_t* r = h.M->DmaRegisters;
    r[dma::FrameStartHigh] = 0xFF; // 0xFFFFF0
    r[dma::FrameStartMiddle] = 0xFF;
    r[dma::FrameStartLow] = 0xF0;
    r[dma::FrameEndHigh] = 0xFF; // 0xFFFFFF
    r[dma::FrameEndMiddle] = 0xFF;
    r[dma::FrameEndLow] = 0xFF;
    const std::vector<int16_t> out = h.Render(3000);
    EXPECT_NE(out[2 * 500], 0); // the first frame plays to its end (902 frames)
    for (uint32_t i = 1000; i < 3000; ++i) ASSERT_EQ(out[2 * i], 0) << i;
    EXPECT_EQ(h.M->DmaFrameStart, h.M->MainRam + EmuMachine::RamSize);
    EXPECT_EQ(h.M->DmaFrameEnd, h.M->MainRam + EmuMachine::RamSize);
    EXPECT_GT(h.Calls(), 1000); // an empty looping frame ends at every output frame
}

// Mute bytes reach the routine's words at the next buffer; it sees them at its next call.
TEST(DmaMixerTest, MutesReachTheRoutine) {
    DmaMixerHarness h;
    SoundSetup setup;
    setup.FrameEnd = setup.FrameStart + 16;
    ASSERT_TRUE(h.Start(File(setup)));
    h.Render(256);
    EXPECT_EQ(h.Word(0x204), 0);
    h.Host.ChannelMute[1] = 1;
    h.Render(256);
    EXPECT_EQ(h.Word(0x202), 0);
    EXPECT_EQ(h.Word(0x204), 1);
    EXPECT_EQ(h.Word(0x206), 0);
    EXPECT_EQ(h.Word(SeenMuteWords + 2), 1);
    h.Host.ChannelMute[1] = 0;
    h.Host.ChannelMute[0] = h.Host.ChannelMute[2] = 1;
    h.Render(256);
    EXPECT_EQ(h.Word(SeenMuteWords), 1);
    EXPECT_EQ(h.Word(SeenMuteWords + 2), 0);
    EXPECT_EQ(h.Word(SeenMuteWords + 4), 1);
}

// With a tune length the end is reported after the buffer in which the tick count reaches it;
// without one, after the buffer in which the routine raised its end flag. Once each.
TEST(DmaMixerTest, EndOfTune) {
    struct Case {
        int32_t Length;
        uint16_t EndAfter;
        int32_t Ticks; // the count the buffer of the report reaches
    };
    for (const Case c : {Case{500, 0, 500}, Case{0, 30, 30}}) {
        SCOPED_TRACE(c.Length);
        DmaMixerHarness h;
        SoundSetup setup;
        setup.FrameEnd = setup.FrameStart + 16; // a frame end every 56.4 frames
        setup.EndAfter = c.EndAfter;
        h.Host.TuneLength = c.Length;
        ASSERT_TRUE(h.Start(File(setup)));
        int32_t before = 0;
        while (h.Finished == 0 && h.Mixer.TickCount < 2 * c.Ticks) {
            before = h.Mixer.TickCount;
            h.Render(1024);
        }
        EXPECT_EQ(h.Finished, 1);
        EXPECT_LT(before, c.Ticks);
        EXPECT_GE(h.Mixer.TickCount, c.Ticks);
        EXPECT_EQ(h.Host.TuneLength, DmaMixer::EndedTuneLength);
        h.Render(4096);
        EXPECT_EQ(h.Finished, 1);
    }
}

// Not playing: no report, and the fade goes down by its step per frame to silence.
TEST(DmaMixerTest, FadeAndStereoMix) {
    DmaMixerHarness h;
    SoundSetup setup;
    setup.Mode = 0x01;
    setup.TimerMode = 0;
    ASSERT_TRUE(h.Start(File(setup)));
    h.Host.StereoMix = 0.25f;
    h.Host.MasterVolume = 0.5f;
    std::vector<int16_t> out = h.Render(1);
    EXPECT_EQ(out[0], int16_t((0.75f * -128 * 128 + 0.25f * -127 * 128) * 0.5f));
    EXPECT_EQ(out[1], int16_t((0.75f * -127 * 128 + 0.25f * -128 * 128) * 0.5f));
    h.Host.Playing = 0;
    h.Host.FadeOutStep = 0.01f;
    h.Host.TuneLength = 0;
    h.M->MainRam[0x200] = 1;
    out = h.Render(50);
    EXPECT_NEAR(h.Host.FadeLevel, 0.5f, 1e-4);
    h.Render(100);
    EXPECT_EQ(h.Host.FadeLevel, 0.0f);
    EXPECT_EQ(h.Finished, 0);
}

// The filter runs when enabled, with the settings of the develop window.
TEST(DmaMixerTest, FilterFollowsItsSettings) {
    DmaMixerHarness h;
    SoundSetup setup;
    ASSERT_TRUE(h.Start(File(setup)));
    const std::vector<int16_t> plain = h.Render(512);
    ASSERT_TRUE(h.Start(File(setup)));
    h.Mixer.FilterEnabled = 1;
    h.Mixer.FilterCutoff = 0.3f;
    const std::vector<int16_t> filtered = h.Render(512);
    EXPECT_NE(plain, filtered);
    EXPECT_EQ(h.Mixer.FilterLeft.Cutoff(), 0.3f);
    EXPECT_EQ(h.Mixer.FilterRight.Resonance(), 0.7f);
}

} // namespace
