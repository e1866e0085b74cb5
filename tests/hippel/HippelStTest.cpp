// Our Hippel routine playing Atari ST COSO tunes through Paula: the shared tunes under "soc"
// (counts, every subtune heard, the end ticks), and small built tunes for pitch, levels, the
// mixer modes, the envelope and the digital samples. Damaged files never stop the machine.
#include "HippelStBuild.h"
#include "HippelStRoutine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using namespace hippel_st;

constexpr int TicksPerMinute = 3000;

struct SharedSong {
    const char* File;
    uint32_t Subtune;
    int EndTick;               // the play call that reports the end
    std::array<bool, 4> Heard; // the channels heard
};

// The play call on which voice A passes the song's last step: 1 + speed x its rows (Jinks: 768
// rows at speed 3, then 64 rows; Bomber: 512 rows at speed 2). Bomber's voice C starts a
// digital sample on each of its notes, which takes the chip's channel C (as in the original).
const SharedSong SharedSongs[] = {{"Jinks_Sid_ST.coso", 1, 2305, {true, true, true, false}},
                                  {"Jinks_Sid_ST.coso", 2, 193, {true, true, true, false}},
                                  {"Bomber_STe_with_samples.coso", 1, 1025, {true, true, false, true}}};

TEST(HippelSt, RoutineFitsBelowTheTune) {
    EXPECT_LE(hippel_replay_routine().size(), DataAddress - LoadAddress);
}

TEST(HippelSt, SharedTunesReportTheirCountsAndPlayEveryVoice) {
    for (const SharedSong& song : SharedSongs) {
        SCOPED_TRACE(std::string(song.File) + " " + std::to_string(song.Subtune));
        StRoutine r;
        ASSERT_TRUE(r.Start(song.File, song.Subtune));
        EXPECT_EQ(r.Word(MailboxWord3), std::string(song.File).starts_with("Jinks") ? 2 : 1);
        EXPECT_EQ(r.Word(VoiceModeWord), 0);
        EXPECT_EQ(r.Word(EndFlagWord), 0);
        std::array<bool, 4> heard{};
        for (int tick = 0; tick < TicksPerMinute; ++tick) {
            ASSERT_TRUE(r.Play()) << tick;
            for (int n = 0; n < 4; ++n) heard[n] = heard[n] || r.Sounding(n);
        }
        EXPECT_EQ(heard, song.Heard);
        EXPECT_EQ(r.H.Host.EmulationError, 0);
    }
}

TEST(HippelSt, ReportsTheEndWhenVoiceAWraps) {
    for (const SharedSong& song : SharedSongs) {
        SCOPED_TRACE(std::string(song.File) + " " + std::to_string(song.Subtune));
        StRoutine r;
        ASSERT_TRUE(r.Start(song.File, song.Subtune));
        int tick = 0;
        while (r.Word(EndFlagWord) == 0 && tick < song.EndTick + 10) {
            ASSERT_TRUE(r.Play());
            ++tick;
        }
        EXPECT_EQ(tick, song.EndTick);
        // The song goes on from its first step.
        bool heard = false;
        for (int more = 0; more < 200; ++more) {
            ASSERT_TRUE(r.Play());
            heard = heard || r.Sounding(0) || r.Sounding(1) || r.Sounding(2);
        }
        EXPECT_TRUE(heard);
    }
}

// The content tells an ST tune apart under another extension; a song beyond the table or an
// Amiga file under "soc" plays nothing and ends at once.
TEST(HippelSt, VariantsAndContent) {
    StRoutine asSoc, asHip;
    ASSERT_TRUE(asSoc.Start("Jinks_Sid_ST.coso", 1));
    ASSERT_TRUE(asHip.Start("Jinks_Sid_ST.coso", 1, 0));
    for (int tick = 0; tick < 300; ++tick) {
        ASSERT_TRUE(asSoc.Play());
        ASSERT_TRUE(asHip.Play());
        ASSERT_EQ(asSoc.AllTones(), asHip.AllTones()) << tick;
    }
    for (uint32_t subtune : {0u, 3u}) {
        StRoutine r;
        ASSERT_TRUE(r.Start("Jinks_Sid_ST.coso", subtune));
        EXPECT_EQ(r.Word(MailboxWord3), 2);
        ASSERT_TRUE(r.Play());
        EXPECT_EQ(r.Word(EndFlagWord), 1);
        EXPECT_FALSE(r.Sounding(0) || r.Sounding(1) || r.Sounding(2));
    }
}

// Starts a built tune and plays its first two ticks (on the first, every voice still sounds
// the lowest level of the silent start).
void StartBuilt(StRoutine& r, const SmallTune& t) {
    ASSERT_TRUE(r.Start(Build(t)));
    ASSERT_TRUE(r.Play());
    ASSERT_TRUE(r.Play());
}

double PaulaFrequency(const PaulaChannel& c) {
    return PaulaClock / (double(c.Period) * 2.0 * c.Length);
}

// Notes through the YM period table: the square's Paula period plays the chip's frequency.
TEST(HippelSt, NotesPlayTheChipsFrequency) {
    struct Case {
        uint8_t Note;
        int8_t Transpose;
        uint16_t YmPeriod;
    };
    // Note 45 is A at 440 Hz (period 284).
    for (const Case& c : {Case{45, 0, 284}, Case{0, 0, 3822}, Case{12, 0, 1911}, Case{40, 5, 284},
                          Case{60, 0, 119}, Case{95, 0, 15}, Case{0x80 | 45, 0, 284}}) {
        SCOPED_TRACE(int(c.Note));
        SmallTune t;
        t.Note = c.Note, t.Transpose = c.Transpose;
        StRoutine r;
        StartBuilt(r, t);
        if (c.Note & 0x80) {
            // Legato starts no instrument: nothing is heard.
            EXPECT_FALSE(r.Sounding(0));
            continue;
        }
        ASSERT_TRUE(r.Sounding(0));
        EXPECT_EQ(r.Channel(0).Length, 1u); // the two-sample square
        EXPECT_NEAR(PaulaFrequency(r.Channel(0)), YmToneClock / c.YmPeriod, YmToneClock / c.YmPeriod * 0.01);
        EXPECT_EQ(r.Tone(0), c.YmPeriod);
        EXPECT_FALSE(r.Sounding(1) || r.Sounding(2) || r.Sounding(3));
    }
    SmallTune a;
    StRoutine r;
    StartBuilt(r, a);
    EXPECT_NEAR(PaulaFrequency(r.Channel(0)), 440.0, 4.4);
}

// Levels 0-15 become Paula volumes about 3 dB apart; a $Fx step command lowers the level by x.
TEST(HippelSt, LevelsAndAttenuation) {
    const uint8_t expected[16] = {0, 1, 1, 1, 1, 2, 3, 4, 6, 8, 11, 16, 23, 32, 45, 64};
    for (uint8_t level = 0; level < 16; ++level) {
        SmallTune t;
        t.Volume = {level, 0xE1};
        StRoutine r;
        StartBuilt(r, t);
        EXPECT_EQ(r.Channel(0).Volume, expected[level]) << int(level);
        EXPECT_NEAR(20 * std::log10(std::max(1, int(expected[level])) / 64.0), -3.0 * (15 - level),
                    level >= 8 ? 1.6 : 9.0);
    }
    SmallTune t;
    t.Command = 0xF3;
    StRoutine r;
    StartBuilt(r, t);
    EXPECT_EQ(r.Channel(0).Volume, expected[12]);
}

// EA sets a portamento: the period falls by speed/16 a tick (the accumulator gains speed << 12),
// or in an MMME tune by acc x period / 1024 (acc gaining speed a tick; its rows are read after
// the sound, so its note starts a tick later).
TEST(HippelSt, PortamentoInBothForms) {
    struct Case {
        const char* Tag;
        std::vector<uint16_t> Periods; // ticks 2, 3, ...
    };
    // MMME: 284 - ((16n x 284 >> 8) >> 2) for n = 1, 2, 3.
    for (const Case& c : {Case{"TFMX", {282, 281, 280}}, Case{"MMME", {280, 276, 271}}}) {
        SCOPED_TRACE(c.Tag);
        SmallTune t;
        t.Tag = c.Tag;
        t.Sound = {0xEA, 0x10, 0x00, 0xE1};
        StRoutine r;
        StartBuilt(r, t);
        for (uint16_t period : c.Periods) {
            EXPECT_EQ(r.Tone(0), period);
            ASSERT_TRUE(r.Play());
        }
    }
}

// A $Ex step command sets the speed when the step is read again, not at the song's start: the
// one-step song (32 rows at speed 1) ends at play call 33; the row read there is the new pass's
// first, its other 31 rows take 2 calls each (to call 96), and every pass after that 64.
TEST(HippelSt, SpeedCommandOfAStep) {
    SmallTune t;
    t.Command = 0xE2;
    StRoutine r;
    ASSERT_TRUE(r.Start(Build(t)));
    std::vector<int> ends;
    for (int tick = 1; tick <= 200; ++tick) {
        ASSERT_TRUE(r.Play());
        if (r.Word(EndFlagWord)) {
            ends.push_back(tick);
            r.H.PokeWord(EndFlagWord, 0);
        }
    }
    EXPECT_EQ(ends, (std::vector<int>{33, 96, 160}));
}

// E5: noise at the period the note gives; E4 x: tone and noise (the noise loop gated by the
// square); E9 x: the envelope's triangle at its period.
TEST(HippelSt, MixerModesAndEnvelope) {
    {
        SmallTune t;
        t.Note = 0x10, t.Sound = {0xE5, 0x00, 0xE1};
        StRoutine r;
        StartBuilt(r, t);
        // Noise period (~0x10) & 31 = 15: one noise step is 15 x 16 chip cycles.
        EXPECT_EQ(r.Channel(0).Length, 2048u);
        EXPECT_NEAR(PaulaClock / r.Channel(0).Period, YmToneClock / 15, YmToneClock / 15 * 0.01);
    }
    {
        SmallTune t;
        t.Sound = {0xE4, 0x1E, 0x00, 0xE1};
        StRoutine r;
        StartBuilt(r, t);
        // Noise period 1; 512 noise steps of the gated loop.
        EXPECT_TRUE(r.Sounding(0));
        EXPECT_EQ(r.Channel(0).Length, 256u);
        EXPECT_NEAR(PaulaClock / r.Channel(0).Period, YmToneClock, YmToneClock * 0.02);
    }
    {
        SmallTune t;
        t.Sound = {0xE9, 0x20, 0x00, 0xE1};
        t.Volume = {0x10, 0xE1}; // the envelope's level
        StRoutine r;
        StartBuilt(r, t);
        // Shape 10 at period 32: a triangle of 2 x 256 x 32 chip cycles.
        const double expected = 2000000.0 / (512 * 32);
        EXPECT_TRUE(r.Sounding(0));
        EXPECT_EQ(r.Channel(0).Length, 32u);
        EXPECT_NEAR(PaulaFrequency(r.Channel(0)), expected, expected * 0.01);
        EXPECT_EQ(r.Channel(0).Volume, 64);
    }
}

// Bomber's EC starts sample 0 of the bank its header points at, once, at 6258 Hz on channel 3;
// while it plays, channel C of the chip is silent.
TEST(HippelSt, DigitalSamplesPlayOnceOnChannelThree) {
    StRoutine r;
    ASSERT_TRUE(r.Start("Bomber_STe_with_samples.coso", 1));
    bool started = false;
    for (int tick = 0; tick < 200 && !started; ++tick) {
        ASSERT_TRUE(r.Play());
        started = r.Sounding(3);
    }
    ASSERT_TRUE(started);
    EXPECT_NEAR(PaulaClock / r.Channel(3).Period, 6258.0, 20.0);
    // Sample 0 lies at bank + 0x100 up to bank + 0xB40 - 119 (bank at 0x302 in the file).
    EXPECT_EQ(r.Channel(3).Address, DataAddress + 0x302 + 0x100);
    EXPECT_EQ(r.Channel(3).CurrentLength, (0xB40 - 119 - 0x100) / 2);
    EXPECT_FALSE(r.Sounding(2));

    // A tune whose bank lacks its mark plays no sample.
    SmallTune t;
    t.Tag = "MMME";
    t.Sound = {0xEC, 0x00, 0x00, 0x00, 0x00, 0xE1};
    t.Bank.assign(0x180, 0x11);
    t.Bank[1] = 0x00, t.Bank[0] = 0x01; // sample 0 at 0x100
    t.Bank[8] = 0x01, t.Bank[9] = 0x80; // to 0x180
    StRoutine unmarked;
    StartBuilt(unmarked, t);
    EXPECT_FALSE(unmarked.Sounding(3));
    std::memcpy(t.Bank.data() + 0xF8, "MARC", 4);
    t.Bank.resize(0x180 + 119 + 2, 0x22);
    t.Bank[8] = 0x01, t.Bank[9] = 0x80 + 119;
    StRoutine marked;
    StartBuilt(marked, t);
    EXPECT_TRUE(marked.Sounding(3));
    EXPECT_EQ(marked.Channel(3).CurrentLength, 0x40u);
}

// Truncated and damaged copies of the shared tunes, through the fuzz target (each as a four-voice,
// an Atari ST and a seven-voice tune): init and ticks return in time, without an emulation error.
TEST(HippelSt, DamagedFilesNeverStopTheMachine) {
    for (const char* name : {"Jinks_Sid_ST.coso", "Bomber_STe_with_samples.coso"}) {
        const std::string text = hippel_fixture::ReadShared(name);
        const std::vector<uint8_t> file(text.begin(), text.end());
        for (size_t length = 0; length < std::min<size_t>(file.size(), 1200); length += 37)
            ASSERT_EQ(LLVMFuzzerTestOneInput(file.data(), length), 0) << name << " " << length;
        uint32_t seed = 1;
        for (int round = 0; round < 40; ++round) {
            std::vector<uint8_t> broken = file;
            for (int flips = 0; flips < 8; ++flips) {
                seed = seed * 1103515245u + 12345u;
                const size_t at = (seed >> 8) % std::min<size_t>(broken.size(), 0x400);
                broken[at] = uint8_t(seed >> 24);
            }
            ASSERT_EQ(LLVMFuzzerTestOneInput(broken.data(), broken.size()), 0) << name << " " << round;
        }
    }
}

} // namespace
