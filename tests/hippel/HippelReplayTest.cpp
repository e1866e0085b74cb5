// Our Hippel replay routine on the emulated machine: the shared Amiga COSO tune's songs play
// with every voice that has notes heard and end when their steps say; notes give the periods
// of the table; plain TFMX with a sample file of its own, seven voices, step commands; broken
// files play silence or nothing, never an emulation error.
#include "HippelBuild.h"
#include "HippelFixtures.h"
#include "ReplayHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

REPLAY_ROUTINE(hippel_replay)

namespace {

using namespace hippel_build;

constexpr uint32_t LoadAddress = 0x10000, DataAddress = 0x30000;
constexpr uint32_t SevenVoices = 5;
constexpr uint16_t Periods[] = {1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906,
                                856,  808,  762,  720,  678,  640,  604,  570,  538,  508,  480, 453,
                                428,  404,  381,  360,  339,  320,  302,  285,  269,  254,  240, 226,
                                214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120, 113};

Bytes Wassermu() {
    const std::string text = hippel_fixture::ReadShared("wassermu-repaired.hipc");
    return {text.begin(), text.end()};
}

class HippelReplayTest : public ::testing::Test {
  protected:
    // Places the tune (and a sample file 256 bytes behind it, as the plug-in does) and calls
    // the init for a song and a variant.
    bool Start(const Bytes& tune, uint32_t song = 1, uint32_t variant = 0, const Bytes& external = {}) {
        Bytes data = tune;
        uint32_t a1 = 0;
        if (!external.empty()) {
            a1 = (DataAddress + uint32_t(tune.size()) + 256) & ~1u;
            data.resize(a1 - DataAddress);
            data.insert(data.end(), external.begin(), external.end());
        }
        H.Load(hippel_replay_routine(), data);
        H.D1 = variant;
        H.A1 = SampleFile = a1;
        return H.Init(song, DataAddress);
    }
    // Plays until the end flag rises; the number of the play call that raised it.
    int TicksToEnd(int most) {
        for (int tick = 1; tick <= most; ++tick) {
            EXPECT_TRUE(H.Play()) << "tick " << tick;
            if (H.Word(EndFlagWord) != 0) return tick;
        }
        return -1;
    }
    void Play(int ticks) {
        for (int tick = 0; tick < ticks; ++tick) ASSERT_TRUE(H.Play()) << "tick " << tick;
    }
    const PaulaChannel& Channel(int n) const { return H.M->PaulaChannels[n]; }
    bool Sounding(int n) const {
        const uint16_t dmacon = H.M->Dmacon;
        return (dmacon & 0x200) != 0 && (dmacon & (1u << n)) != 0 && Channel(n).Volume > 0 &&
               Channel(n).Period >= 113;
    }
    int8_t RamByte(uint32_t address) const { return int8_t(H.M->MainRam[address ^ 1]); }

    ReplayHarness H{LoadAddress, DataAddress};
    uint32_t SampleFile = 0;
};

// The voices that have a note in a song's steps of the shared COSO tune.
std::array<bool, 4> VoicesWithNotes(const Bytes& f, uint32_t song) {
    const uint32_t track = Long(f, 0x10), songs = Long(f, 0x14), patterns = Long(f, 0x0C);
    std::array<bool, 4> has{};
    for (uint32_t step = Word(f, songs + 6 * song); step <= Word(f, songs + 6 * song + 2); ++step)
        for (uint32_t voice = 0; voice < 4; ++voice) {
            uint32_t at = Word(f, patterns + 2 * f[track + 12 * step + 3 * voice]);
            while (f[at] != 0xFF) {
                if (f[at] >= 0xFD) {
                    at += 2;
                    continue;
                }
                has[voice] = has[voice] || (f[at] & 0x7F) != 0;
                at += (f[at + 1] & 0xE0) ? 3 : 2;
            }
        }
    return has;
}

TEST_F(HippelReplayTest, RoutineFitsBelowTheTune) {
    EXPECT_LE(hippel_replay_routine().size(), DataAddress - LoadAddress);
}

// Each song, played to its end.
TEST_F(HippelReplayTest, SharedSongsPlayWithEveryVoiceWithNotesHeard) {
    const Bytes file = Wassermu();
    ASSERT_FALSE(file.empty());
    for (uint32_t song = 1; song <= 3; ++song) {
        SCOPED_TRACE(song);
        ASSERT_TRUE(Start(file, song));
        EXPECT_EQ(H.Word(EndFlagWord), 0);
        EXPECT_EQ(H.Word(MailboxWord3), 3);
        std::array<bool, 4> heard{};
        for (int tick = 0; H.Word(EndFlagWord) == 0 && tick < 12000; ++tick) {
            ASSERT_TRUE(H.Play()) << "tick " << tick;
            for (int n = 0; n < 4; ++n) heard[n] = heard[n] || Sounding(n);
        }
        const std::array<bool, 4> notes = VoicesWithNotes(file, song - 1);
        for (int n = 0; n < 4; ++n) EXPECT_EQ(heard[n], notes[n]) << "voice " << n;
    }
}

// Every pattern has 32 rows; the first row is read at the first tick, and the end is seen
// when the row after the last step's last row is read: 1 + 32 x speed x steps.
TEST_F(HippelReplayTest, SharedSongsEndWhenTheirStepsSay) {
    const Bytes file = Wassermu();
    const std::array<int, 3> expected = {1 + 32 * 4 * 88, 1 + 32 * 3 * 70, 1 + 32 * 3 * 1};
    for (uint32_t song = 1; song <= 3; ++song) {
        SCOPED_TRACE(song);
        ASSERT_TRUE(Start(file, song));
        EXPECT_EQ(TicksToEnd(expected[song - 1] + 10), expected[song - 1]);
        // The song goes on from its first step.
        Play(200);
        EXPECT_TRUE(Sounding(0) || Sounding(1) || Sounding(2) || Sounding(3));
    }
}

TEST_F(HippelReplayTest, SongsOutsideTheTableEndAtOnce) {
    const Bytes file = Wassermu();
    for (uint32_t song : {0u, 4u, 100u}) {
        ASSERT_TRUE(Start(file, song));
        EXPECT_EQ(H.Word(EndFlagWord), 1) << song;
        Play(5);
        EXPECT_FALSE(Sounding(0) || Sounding(1) || Sounding(2) || Sounding(3));
    }
}

TEST_F(HippelReplayTest, NotesGiveThePeriodsOfTheTable) {
    struct Case {
        uint8_t Note;
        int8_t Transpose;
        uint8_t SeqValue; // the sound sequence's transpose or fixed note
        uint16_t Period;
    };
    for (const Case& c : {Case{0x19, 0, 0x00, 404}, Case{0x0C, 12, 0x00, 428}, Case{0x19, 0, 0x0C, 202},
                          Case{0x19, -1, 0x00, 428}, Case{0x19, 0, 0x85, 1280}, Case{0x30, 0, 0x00, 113},
                          Case{0x30, 12, 0x00, 3424}, Case{0x01, 0, 0x00, 1616}}) {
        SCOPED_TRACE(int(c.Note) * 1000 + c.Transpose);
        Tune t = OneNote(c.Note, c.Transpose);
        t.Sounds[0][2] = c.SeqValue;
        ASSERT_TRUE(Start(Coso(t)));
        Play(1); // the first row is read at the end of the first tick
        EXPECT_FALSE(Sounding(0));
        Play(1);
        EXPECT_EQ(Channel(0).Period, c.Period);
        EXPECT_EQ(Channel(0).Volume, 64);
        EXPECT_TRUE(Sounding(0));
        EXPECT_FALSE(Sounding(1) || Sounding(2) || Sounding(3));
        // The square wave repeats over its 16 words, from the tune's sample data.
        EXPECT_EQ(Channel(0).Length, 16u);
        EXPECT_EQ(RamByte(Channel(0).Latch), 100);
        EXPECT_EQ(RamByte(Channel(0).Latch + 16), -100);
    }
}

// A COSO step's transpose waits for the voice's next note; the speed sets the row time.
TEST_F(HippelReplayTest, TransposeWaitsForTheNextNote) {
    Tune t = OneNote(0x19, 0, 2);
    t.Patterns.push_back({0xFD, 0x03, 0xFE, 0x1B, 0x19, 0x00, 0xFF}); // 4 empty rows, the note, 27 more
    Bytes second = t.Steps[0];
    second[0] = 2, second[1] = 12;
    t.Steps.push_back(second);
    t.Songs = {{0, 1, 2}};
    ASSERT_TRUE(Start(Coso(t)));
    Play(2 + 32 * 2); // into step 1: rows 0-3 keep the old transpose
    EXPECT_EQ(Channel(0).Period, 404);
    Play(4 * 2); // the note of row 4 takes the new one
    EXPECT_EQ(Channel(0).Period, 202);
    EXPECT_EQ(TicksToEnd(200), 1 + 2 * 32 * 2 - (2 + 32 * 2 + 4 * 2));
}

TEST_F(HippelReplayTest, StepCommandsSetTheVoiceVolumeAndStop) {
    Tune t = OneNote();
    t.Steps[0][2] = 0xF7; // 54 %
    ASSERT_TRUE(Start(Coso(t)));
    Play(2);
    EXPECT_EQ(Channel(0).Volume, 64 * 54 / 100);
    Bytes stop = t.Steps[0];
    stop[2] = 0x80;
    t.Steps.push_back(stop);
    t.Songs = {{0, 1, 3}};
    ASSERT_TRUE(Start(Coso(t)));
    EXPECT_EQ(TicksToEnd(200), 1 + 32 * 3);
    EXPECT_FALSE(Sounding(0));
    Play(10);
    EXPECT_FALSE(Sounding(0));
}

// COSO portamento: the accumulator gains the speed each tick and moves the period by
// period x accumulator / 1024.
TEST_F(HippelReplayTest, PortamentoIsRelativeToThePeriod) {
    Tune t = OneNote();
    t.Patterns[0] = {0xFE, 0x1F, 0x19, 0x20, 0x04, 0xFF};
    ASSERT_TRUE(Start(Coso(t)));
    Play(1);
    for (uint16_t period : {403, 401, 400, 398}) {
        Play(1);
        EXPECT_EQ(Channel(0).Period, period);
    }
    t.Patterns[0][4] = uint8_t(-4); // negative speed: down in pitch
    ASSERT_TRUE(Start(Coso(t)));
    Play(1);
    for (uint16_t period : {405, 407, 408, 410}) {
        Play(1);
        EXPECT_EQ(Channel(0).Period, period);
    }
}

// Sound sequence commands, tick by tick from the tick the note is heard: the period and the
// repeat part queued for channel 0 (bytes from sample 0's start, and words).
TEST_F(HippelReplayTest, SoundSequenceCommands) {
    struct Tick {
        uint16_t Period;
        uint32_t LoopOffset, LoopWords;
    };
    struct Case {
        const char* Name;
        Bytes Sequence;
        std::vector<Tick> Ticks;
    };
    // Sample 0: 32 words; sample 1: the square wave, 16 words, behind it.
    const Case cases[] = {
        {"E8 sustains for 3 ticks",
         {0xE2, 0x00, 0x00, 0xE8, 0x03, 0x0C, 0xE1},
         {{404, 0, 32}, {404, 0, 32}, {404, 0, 32}, {404, 0, 32}, {202, 0, 32}}},
        {"E0 loops",
         {0xE2, 0x00, 0x00, 0x0C, 0xE0, 0x02},
         {{404, 0, 32}, {202, 0, 32}, {404, 0, 32}, {202, 0, 32}}},
        {"E5 moves a window",
         {0xE2, 0x00, 0xE5, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x08, 0x00, 0x00, 0xE1},
         {{404, 0, 8}, {404, 16, 8}, {404, 32, 8}, {404, 48, 8}, {404, 48, 8}}},
        {"E5 every other tick, backwards from the end",
         {0xE5, 0x00, 0xFF, 0xFF, 0x00, 0x10, 0xFF, 0xF8, 0x01, 0x00, 0xE1},
         {{404, 32, 16}, {404, 32, 16}, {404, 16, 16}, {404, 16, 16}, {404, 0, 16}, {404, 0, 16}}},
        {"E4 queues another sample",
         {0xE2, 0x00, 0x00, 0xE4, 0x01, 0x00, 0xE1},
         {{404, 0, 32}, {404, 64, 16}}},
        {"E7 retriggers another sample only",
         {0xE7, 0x01, 0x00, 0xE7, 0x01, 0x00, 0xE1},
         {{404, 64, 16}, {404, 64, 16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Tune t = OneNote();
        Sample big;
        for (int i = 0; i < 64; ++i) big.Data.push_back(uint8_t(i));
        t.Samples = {big, Square()};
        t.Sounds = {c.Sequence};
        const Bytes file = Coso(t);
        const uint32_t sample0 = DataAddress + Long(file, 0x1C);
        ASSERT_TRUE(Start(file));
        Play(1);
        for (size_t tick = 0; tick < c.Ticks.size(); ++tick) {
            Play(1);
            EXPECT_EQ(Channel(0).Period, c.Ticks[tick].Period) << "tick " << tick;
            EXPECT_EQ(Channel(0).Latch - sample0, c.Ticks[tick].LoopOffset) << "tick " << tick;
            EXPECT_EQ(Channel(0).Length, c.Ticks[tick].LoopWords) << "tick " << tick;
            EXPECT_EQ(Channel(0).Volume, 64);
        }
    }
}

// Plain TFMX by the replay it was written for. Early replays jump to sequence x on E7 x and stop
// the wave-window scan at the sequence's end; later ones set sample x on E7 and keep scanning, as
// COSO does. A sequence that goes on after its E7 (to E1 or E0) tells a later one. The period
// and the repeat part queued for channel 0 (bytes from sample 0's start, and words), tick by
// tick from the tick the note is heard.
TEST_F(HippelReplayTest, PlainTfmxSoundSequencesByTheirReplay) {
    struct Tick {
        uint16_t Period;
        uint32_t LoopOffset, LoopWords;
    };
    struct Case {
        const char* Name;
        std::vector<Bytes> Sounds;
        std::vector<Tick> Ticks;
    };
    const Bytes scan = {0xE5, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x08, 0x00, 0xE1};
    // Sample 0: 32 words; sample 1: the square wave, 16 words, behind it.
    const Case cases[] = {
        {"early: E7 jumps", {{0xE7, 0x01}, {0xE2, 0x01, 0x0C, 0xE1}}, {{202, 64, 16}, {202, 64, 16}}},
        {"late: E7 sets the sample", {{0xE7, 0x01, 0x0C, 0xE1}}, {{202, 64, 16}, {202, 64, 16}}},
        {"early: the end stops the scan", {scan}, {{404, 0, 32}, {404, 0, 32}, {404, 0, 32}}},
        {"late: the scan goes on",
         {scan, {0xE7, 0x01, 0x00, 0xE1}},
         {{404, 0, 8}, {404, 16, 8}, {404, 32, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Tune t = OneNote();
        Sample big;
        for (int i = 0; i < 64; ++i) big.Data.push_back(uint8_t(i));
        t.Samples = {big, Square()};
        t.Sounds = c.Sounds;
        t.Patterns = {TfmxPattern(0x19), Bytes(64, 0)};
        const Bytes file = Tfmx(t);
        const uint32_t sample0 = DataAddress + uint32_t(file.size()) - 64 - 32;
        ASSERT_TRUE(Start(file));
        Play(1);
        for (size_t tick = 0; tick < c.Ticks.size(); ++tick) {
            Play(1);
            EXPECT_EQ(Channel(0).Period, c.Ticks[tick].Period) << "tick " << tick;
            EXPECT_EQ(Channel(0).Latch - sample0, c.Ticks[tick].LoopOffset) << "tick " << tick;
            EXPECT_EQ(Channel(0).Length, c.Ticks[tick].LoopWords) << "tick " << tick;
        }
    }
}

// A plain TFMX tune: 32 rows of two bytes, a break (note 1) ending a pattern early, and samples
// from a file of their own when the tune holds none (a COSO tune too).
TEST_F(HippelReplayTest, PlainTfmxWithASampleFile) {
    Tune t = OneNote();
    t.Patterns = {TfmxPattern(0x19), Bytes(64, 0)};
    Bytes samples;
    const Bytes tune = Tfmx(t, &samples);
    ASSERT_TRUE(Start(tune, 1, 0, samples));
    ASSERT_NE(SampleFile, 0u);
    Play(2);
    EXPECT_TRUE(Sounding(0));
    EXPECT_EQ(Channel(0).Period, 404);
    EXPECT_EQ(Channel(0).Latch, SampleFile);
    EXPECT_EQ(Channel(0).Length, 16u);
    EXPECT_EQ(TicksToEnd(200), 1 + 32 * 3 - 2);
    // Without the sample file the tune plays, silently.
    ASSERT_TRUE(Start(tune));
    Play(2);
    EXPECT_EQ(Channel(0).Length, 1u);
    EXPECT_EQ(RamByte(Channel(0).Latch), 0);
    EXPECT_LT(Channel(0).Latch, DataAddress);
    EXPECT_EQ(TicksToEnd(200), 1 + 32 * 3 - 2);
    // Samples inside the file; the break at row 8 ends the pattern.
    t.Patterns[0][16] = 0x01;
    ASSERT_TRUE(Start(Tfmx(t)));
    Play(2);
    EXPECT_TRUE(Sounding(0));
    EXPECT_GE(Channel(0).Latch, DataAddress);
    EXPECT_EQ(TicksToEnd(200), 1 + 8 * 3 - 2);
    // A COSO tune whose sample data would begin at its end takes them from the sample file.
    Bytes coso = Coso(OneNote());
    const Bytes square = Square().Data;
    coso.resize(coso.size() - square.size());
    ASSERT_TRUE(Start(coso, 1, 0, square));
    Play(2);
    EXPECT_TRUE(Sounding(0));
    EXPECT_EQ(Channel(0).Latch, SampleFile);
    EXPECT_EQ(Channel(0).Period, 404);
}

// Seven voices: 0-2 on channels 0-2, 3-6 mixed into a buffer that channel 3 plays, one per
// tick at the mixing period that step 0 names.
TEST_F(HippelReplayTest, SevenVoicesMixIntoChannelThree) {
    Tune t = OneNote();
    t.SevenVoices = true;
    t.Patterns = {TfmxPattern(0x19), Bytes(64, 0)};
    Bytes step(28, 0);
    for (int v = 0; v < 7; ++v) step[4 * v] = 1;
    step[4 * 1] = 0, step[4 * 4] = 0; // the note on voice 1 (Paula) and voice 4 (mixed)
    step[1] = 160;                    // the mixing period
    t.Steps = {step};
    ASSERT_TRUE(Start(Tfmx(t), 1, SevenVoices));
    EXPECT_EQ(H.Word(VoiceModeWord), 0xFFFF);
    EXPECT_EQ(Channel(3).Period, 160u);
    EXPECT_EQ(Channel(3).Length, 221u); // 3546895 / 160 = 22168 Hz; / 50 / 2, in whole words
    EXPECT_TRUE((H.M->Dmacon & 0x8) != 0);
    Play(3);
    EXPECT_EQ(Channel(1).Period, 404);
    EXPECT_TRUE(Sounding(1));
    EXPECT_FALSE(Sounding(0) || Sounding(2));
    // The square wave at period 404 played at 160: a cycle every 32 x 404 / 160 bytes.
    const uint32_t buffer = Channel(3).Latch, bytes = 2 * Channel(3).Length;
    int changes = 0, high = 0;
    for (uint32_t i = 1; i < bytes; ++i) {
        changes += (RamByte(buffer + i) < 0) != (RamByte(buffer + i - 1) < 0);
        high = std::max<int>(high, RamByte(buffer + i));
    }
    EXPECT_NEAR(changes, 2.0 * bytes * 160 / (32 * 404), 1.0);
    EXPECT_EQ(high, 100 * 64 >> 7);
    // The buffers keep the 50 Hz rate: a second of them lasts a second at period 160.
    uint32_t words = 0;
    for (int tick = 0; tick < 50; ++tick) {
        Play(1);
        words += Channel(3).Length;
    }
    EXPECT_NEAR(words, 3546895.0 / 160 / 2, 1.0);
    EXPECT_EQ(TicksToEnd(200), 1 + 32 * 3 - 3 - 50);
}

TEST_F(HippelReplayTest, BrokenFilesPlayWithoutEmulationErrors) {
    const Bytes wassermu = Wassermu();
    std::vector<Bytes> files;
    for (size_t length :
         {size_t(0), size_t(4), size_t(0x30), size_t(0x41), size_t(0x9E0), wassermu.size() / 2})
        files.emplace_back(wassermu.begin(), wassermu.begin() + std::ptrdiff_t(length));
    for (uint32_t field = 4; field < 0x20; field += 4) {
        Bytes f = wassermu;
        PutLong(f, field, 0xFFFFFFF0u);
        files.push_back(f);
    }
    for (uint32_t field = 0x24; field < 0x34; field += 2) {
        Bytes f = wassermu;
        PutWord(f, field, 0xFFFF);
        files.push_back(f);
    }
    Bytes everything = wassermu; // every command, pattern and sample number out of range
    for (size_t i = 0x40; i < everything.size(); ++i) everything[i] = uint8_t(0xE0 + i % 13);
    files.push_back(everything);
    Bytes tfmx = Tfmx(OneNote());
    tfmx.resize(tfmx.size() - 40);
    files.push_back(tfmx);
    for (const Bytes& file : files)
        for (uint32_t variant : {0u, SevenVoices}) {
            SCOPED_TRACE(file.size() * 10 + variant);
            ASSERT_TRUE(Start(file, 1, variant));
            Play(300);
        }
    ASSERT_TRUE(Start(Bytes(400, 0x41)));
    EXPECT_EQ(H.Word(EndFlagWord), 1);
}

TEST(HippelReplayFuzzTarget, AcceptsSeedInputs) {
    for (const Bytes& seed : {Wassermu(), Coso(OneNote()), Tfmx(OneNote()), Bytes{}, Bytes(3, 0x43)})
        EXPECT_EQ(LLVMFuzzerTestOneInput(seed.data(), seed.size()), 0);
}

} // namespace
