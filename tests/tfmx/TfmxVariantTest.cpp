// Random play and the first version of the format (the old tag "TFMX ") in our TFMX replay
// routine, on small built songs: a note of period 303 (note $1E) on voice 0.
#include "TfmxRoutineHarness.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace tfmx_fixture;

constexpr uint32_t NoteWithDetune(int8_t detune) {
    return 0x1E00F000u | uint8_t(detune);
}

// One note on track 0, played by the square-wave macro with `commands` after its AddNote.
Tune NoteSong(const std::vector<uint32_t>& commands, int8_t detune = 0) {
    Tune t;
    t.Steps = {Step({{0, 0}})};
    t.Patterns = {{NoteWithDetune(detune), Stop}};
    t.Macros = {SquareMacro()};
    t.Macros[0].pop_back();
    t.Macros[0].insert(t.Macros[0].end(), commands.begin(), commands.end());
    t.Macros[0].push_back(0x07000000);
    return t;
}

Bytes FirstVersion(Bytes mdat) {
    mdat[4] = ' '; // "TFMX SONG ": the old tag "TFMX "
    return mdat;
}

uint16_t PeriodOf(int note) { // notes 30-42 of the table
    static const uint16_t periods[] = {0x012F, 0x011E, 0x010E, 0x00FE, 0x00F0, 0x00E3, 0x00D6,
                                       0x00CA, 0x00BF, 0x00B4, 0x00AA, 0x00A0, 0x0097};
    return periods[note - 30];
}

class TfmxVariantTest : public TfmxRoutineTest {
  protected:
    // Channel 0's period (or volume) after each of `calls` play calls.
    std::vector<uint16_t> Trace(const Bytes& mdat, int calls, bool volume = false) {
        std::vector<uint16_t> values;
        EXPECT_TRUE(Start(mdat, SquareSamples()));
        for (int call = 0; call < calls; ++call) {
            EXPECT_TRUE(H.Play());
            values.push_back(volume ? uint16_t(Channel(0).Volume) : uint16_t(Channel(0).Period));
        }
        return values;
    }
};

TEST_F(TfmxVariantTest, FirstVersionAddsWhereLaterOnesScale) {
    struct Case {
        const char* What;
        Tune Song;
        std::vector<uint16_t> Later, First; // periods from call 3 on
    };
    Tune setNote = NoteSong({}, 16);
    setNote.Macros[0][5] = 0x091E0000; // SetNote $1E in place of AddNote
    for (const Case& c : {
             // detune 16: 303 * 272 / 256, or 303 + 16
             Case{"finetune", NoteSong({}, 16), {321}, {319}},
             // the first version leaves the note's detune out of SetNote
             Case{"SetNote", setNote, {321}, {303}},
             // delta moving by 16, turning every 4 ticks: (0x800 + delta) * 303 >> 11, or 303 + delta
             Case{"vibrato",
                  NoteSong({0x0C040010}),
                  {305, 307, 305, 303, 300, 298, 300},
                  {319, 335, 319, 303, 287, 271, 287}},
             // towards 270 (note + 2): 303 * 248 >> 8 a tick, or 303 - 8 a tick
             Case{"portamento",
                  NoteSong({0x0B010008, 0x08020000}),
                  {293, 283, 274, 270, 270},
                  {295, 287, 279, 271, 270}},
         }) {
        SCOPED_TRACE(c.What);
        const Bytes later = Build(c.Song);
        std::vector<uint16_t> values = Trace(later, 2 + int(c.Later.size()));
        EXPECT_EQ(std::vector<uint16_t>(values.begin() + 2, values.end()), c.Later);
        values = Trace(FirstVersion(later), 2 + int(c.First.size()));
        EXPECT_EQ(std::vector<uint16_t>(values.begin() + 2, values.end()), c.First);
    }
}

// AddVolume and SetVolume with $FE first set the note transposed by x, at finetune 0: the
// note's detune (16 here) does not scale it, where AddNote's would. The first version's
// AddVolume has no note.
TEST_F(TfmxVariantTest, VolumeCommandsWithFeSetTheNoteWithoutTheDetune) {
    struct Case {
        uint32_t Command;
        bool First;
        uint16_t Period, Volume; // after call 3
    };
    const uint16_t detuned = 303 * 272 / 256; // the AddNote of call 2
    for (const Case& c : {
             Case{0x0D03FE10, false, PeriodOf(33), 3 * 15 + 16},
             Case{0x0E03FE20, false, PeriodOf(33), 32},
             Case{0x0D030010, false, detuned, 3 * 15 + 16},
             Case{0x0E05FE30, true, PeriodOf(35), 48},
             Case{0x0D03FE10, true, 303 + 16, 3 * 15 + 16},
         }) {
        SCOPED_TRACE(testing::Message() << std::hex << c.Command << (c.First ? " first version" : ""));
        const Bytes mdat = Build(NoteSong({c.Command}, 16));
        EXPECT_EQ(Trace(c.First ? FirstVersion(mdat) : mdat, 3).back(), c.Period);
        EXPECT_EQ(Trace(c.First ? FirstVersion(mdat) : mdat, 3, true).back(), c.Volume);
    }
}

// The first version runs the sequencer before the macros and starts DMA at once: the note
// sounds after the first call, not the second.
TEST_F(TfmxVariantTest, FirstVersionStartsTheNoteInItsOwnTick) {
    const Bytes later = Build(NoteSong({}));
    ASSERT_TRUE(Start(later, SquareSamples()));
    ASSERT_TRUE(H.Play());
    EXPECT_FALSE(Sounding(0));
    ASSERT_TRUE(H.Play());
    EXPECT_TRUE(Audible(0));
    ASSERT_TRUE(Start(FirstVersion(later), SquareSamples()));
    ASSERT_TRUE(H.Play());
    EXPECT_TRUE(Audible(0));
    EXPECT_EQ(Channel(0).Period, 303u);
}

TEST_F(TfmxVariantTest, FirstVersionHasNoSweepAndNoLaterCommands) {
    // AddBegin with a count (+16 a tick, turning every 2) sweeps the start only later; calls 2-6.
    const Bytes sweep = Build(NoteSong({0x11020010}));
    std::vector<uint32_t> starts[2];
    for (int first = 0; first < 2; ++first) {
        ASSERT_TRUE(Start(first ? FirstVersion(sweep) : sweep, SquareSamples()));
        ASSERT_TRUE(H.Play());
        for (int call = 0; call < 5; ++call) {
            ASSERT_TRUE(H.Play());
            starts[first].push_back(Channel(0).Latch - H.A1);
        }
    }
    EXPECT_EQ(starts[0], (std::vector<uint32_t>{4, 36, 52, 36, 20}));
    EXPECT_EQ(starts[1], (std::vector<uint32_t>{20, 20, 20, 20, 20}));
    // The synthesis length (16 bytes) is a command of later versions only.
    const Bytes synth = Build(NoteSong({0x22000004, 0x23100000}));
    for (const auto& [mdat, words] : {std::pair{synth, 8u}, std::pair{FirstVersion(synth), 32u}}) {
        ASSERT_TRUE(Start(mdat, SquareSamples()));
        for (int call = 0; call < 3; ++call) ASSERT_TRUE(H.Play());
        EXPECT_EQ(Channel(0).Length, words);
    }
}

// Macro 1's bytes 4, 7, $8C (12, with bit 7), 0 are the note offsets; speed 2. The first
// offset plays in the tick random play starts, and that tick counts towards the next.
TEST_F(TfmxVariantTest, RandomPlayArpeggiatesTheOffsetsOfAMacro) {
    Tune t = NoteSong({0x1B010200, 0x04000000 | 0x4000});
    t.Macros.push_back({0x04078C00});
    const std::vector<uint16_t> periods = Trace(Build(t), 10);
    const uint16_t p4 = PeriodOf(34), p7 = PeriodOf(37), p12 = PeriodOf(42);
    EXPECT_EQ(std::vector<uint16_t>(periods.begin() + 2, periods.end()),
              (std::vector<uint16_t>{p4, p7, p7, p12, p12, p4, p4, p7}));

    // A Wait with bit 0 waits until a note with bit 7 has played; a signal goes on at once.
    t = NoteSong({0x1B010200, 0x04010000, 0x20011234, 0x0E000020, 0x04004000});
    t.Macros.push_back({0x04078C00});
    const std::vector<uint16_t> volumes = Trace(Build(t), 8, true);
    EXPECT_EQ(volumes, (std::vector<uint16_t>{0, 64, 64, 64, 64, 64, 32, 32}));

    // Modes 1 and 4: every tick an offset, jumping at random within mask 3 after one with bit 6
    // ($45: +5): notes of the set only.
    t = NoteSong({0x1E030000, 0x1B010105, 0x04004000});
    t.Macros.push_back({0x04070C45});
    const std::set<uint16_t> allowed = {PeriodOf(30), PeriodOf(34), PeriodOf(35), PeriodOf(37), PeriodOf(42)};
    std::set<uint16_t> heard;
    for (uint16_t p : Trace(Build(t), 200)) {
        if (p == 0) continue;
        EXPECT_TRUE(allowed.count(p)) << p;
        heard.insert(p);
    }
    EXPECT_GE(heard.size(), 4u);
}

} // namespace
