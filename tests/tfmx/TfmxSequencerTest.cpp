// The sequencer of our TFMX replay routine: the shared songs end on the play call their steps
// and patterns give; the speed sets the rows' ticks; notes give the periods of the table; track
// commands, pattern commands and seven-voice songs on small built files.
#include "TfmxRoutineHarness.h"

#include <gtest/gtest.h>

namespace {

using namespace tfmx_fixture;

using TfmxSequencerTest = TfmxRoutineTest;

// The play call that reports the end: 1 + sequencer runs x (speed + 1), the runs counted from
// the patterns' rows (waits, loops) up to the End that leaves the song's last step, the step
// that jumps back for ever, or the last track stopping or looping for ever.
TEST_F(TfmxSequencerTest, SharedSongsEndWhereTheirStepsSay) {
    struct Case {
        const char* Name;
        uint32_t Slot;
        int Call;
    };
    for (const Case& c :
         {Case{"Turrican2_loader", 1, 1 + 384 * 5}, Case{"GemX_ingame", 1, 1 + 960 * 4},
          Case{"GemX_ingame", 2, 1 + 1024 * 4}, Case{"GemX_ingame", 4, 1 + 64 * 4},
          Case{"GemX_ingame", 5, 1 + 70}, Case{"QuikSilva_ingame", 1, 1 + 1152 * 4},
          Case{"QuikSilva_ingame", 2, 1 + 1088 * 4}, Case{"QuikSilva_ingame", 3, 1 + 704 * 4},
          Case{"Turrican2_world_1", 1, 1 + 2144 * 5}, Case{"Turrican2_world_1", 2, 1 + 384 * 4},
          Case{"Turrican2_world_1", 3, 1 + 2656 * 4}, Case{"Turrican2_world_1", 5, 1 + 384 * 3},
          Case{"Turrican2_world_1", 6, 1 + 127}, Case{"Turrican2_world_1", 31, 1}}) {
        SCOPED_TRACE(std::string(c.Name) + " slot " + std::to_string(c.Slot));
        ASSERT_TRUE(StartShared(c.Name, c.Slot));
        EXPECT_EQ(CallsToEnd(c.Call + 10), c.Call);
    }
}

// One step of pattern 0 on track 0 and a square-wave macro.
Tune OneStep(std::vector<uint32_t> pattern, uint16_t tempo = 5) {
    Tune t;
    t.Steps = {Step({{0, 0}})};
    t.Patterns = {std::move(pattern)};
    t.Macros = {SquareMacro()};
    t.Tempo = tempo;
    return t;
}

TEST_F(TfmxSequencerTest, SpeedAndTempoSetTheTicksOfARow) {
    struct Case {
        const char* What;
        Tune Song;
        int Call; // the call that reports the end
    };
    // Six rows: 2 + 4 (one note waiting 3 rows), then End.
    const std::vector<uint32_t> sixRows = {Note(0x1E), Note(0x20), Note(0x1E, 0, 3), End};
    Tune speedStep = OneStep(sixRows, 5);
    speedStep.Steps.insert(speedStep.Steps.begin(), CommandStep(2, 2, 0xFF00)); // speed 2, no CIA change
    Tune ciaStep = OneStep(sixRows, 1);
    ciaStep.Steps.insert(ciaStep.Steps.begin(), CommandStep(2, 1, 250)); // 250 BPM: two ticks a call
    Tune looped = OneStep({Note(0x1E), Note(0x20), 0xF1020000, End}, 0); // two rows, played 3 times
    for (const Case& c :
         {Case{"speed 5", OneStep(sixRows, 5), 1 + 6 * 6}, Case{"speed 0", OneStep(sixRows, 0), 1 + 6},
          Case{"speed step", speedStep, 1 + 6 * 3}, Case{"CIA tempo", ciaStep, (1 + 6 * 2 + 1) / 2},
          Case{"BPM tempo word", OneStep(sixRows, 375), 3}, Case{"pattern loop", looped, 1 + 6}}) {
        SCOPED_TRACE(c.What);
        ASSERT_TRUE(Start(Build(c.Song), SquareSamples()));
        EXPECT_EQ(CallsToEnd(100), c.Call);
    }
}

TEST_F(TfmxSequencerTest, NotesGiveThePeriodsOfTheTable) {
    struct Case {
        uint8_t Note;
        int8_t Transpose;      // of the track
        int8_t MacroTranspose; // of AddNote
        int8_t Detune;         // ee of a note without wait
        uint16_t Period;
    };
    for (const Case& c :
         {Case{0x1E, 0, 0, 0, 0x012F}, Case{0x1E, 2, 0, 0, 0x010E}, Case{0x3F, 1, 0, 0, 0x06AE},
          Case{0x3F, 0, 0, 0, 0x00B4}, Case{0x00, 0, -13, 0, 0x0D5C}, Case{0x00, 0, -40, 0, 0x0D5C},
          Case{0x1E, 0, 0, 16, 303 * 272 / 256}, Case{0x1E, 0, 0, -16, 303 * 240 / 256}}) {
        SCOPED_TRACE(testing::Message()
                     << int(c.Note) << ' ' << int(c.Transpose) << ' ' << int(c.MacroTranspose));
        Tune t = OneStep({uint32_t(c.Note) << 24 | 0x00F000u | uint8_t(c.Detune), Stop});
        t.Steps = {Step({{0, c.Transpose}})};
        t.Macros = {SquareMacro(64, c.MacroTranspose)};
        ASSERT_TRUE(Start(Build(t), SquareSamples()));
        ASSERT_TRUE(H.Play()); // the note
        ASSERT_TRUE(H.Play()); // its macro
        EXPECT_EQ(Channel(0).Period, c.Period);
        EXPECT_EQ(Channel(0).Volume, 64);
        EXPECT_TRUE(Audible(0));
        EXPECT_EQ(Channel(0).Length, 32u);
        EXPECT_FALSE(Sounding(1) || Sounding(2) || Sounding(3));
    }
}

TEST_F(TfmxSequencerTest, SongsOutsideTheListEndAtOnce) {
    const Bytes song = Build(OneStep({Note(0x1E, 0, 10), End}));
    // Slot 1 (D0 = 2) has start and end 0: the routine plays it; listing it is the plug-in's choice.
    for (uint32_t d0 : {0xFFFFFFFFu, 0u, 33u, 2u}) {
        SCOPED_TRACE(d0);
        ASSERT_TRUE(Start(song, SquareSamples(), d0));
        EXPECT_EQ(H.Word(VoiceModeWord), 0);
        if (d0 == 2) {
            EXPECT_FALSE(Ended());
            continue;
        }
        EXPECT_TRUE(Ended());
        for (int call = 0; call < 5; ++call) ASSERT_TRUE(H.Play());
        EXPECT_EQ(H.M->Dmacon & 0xF, 0);
    }
}

// Track 2 starts pattern 2 on track 0 after three rows; track 0 runs before track 2, so it
// plays the new pattern from the next row.
TEST_F(TfmxSequencerTest, PlayPatternSwitchesAnotherTrack) {
    Tune t;
    t.Steps = {Step({{0, 0}, {0xFF, 0}, {1, 0}})};
    t.Patterns = {
        {Note(0x1E, 0, 20), End}, {0xF3020000, 0xFB020002, 0xF3200000, End}, {Note(0x1E, 0, 0), Stop}};
    t.Macros = {SquareMacro()};
    t.Tempo = 1;
    ASSERT_TRUE(Start(Build(t), SquareSamples()));
    std::vector<uint16_t> periods;
    for (int call = 0; call < 12; ++call) {
        ASSERT_TRUE(H.Play());
        periods.push_back(uint16_t(Channel(0).Period));
    }
    // Rows at calls 1, 3, 5, 7, 9 (speed 1): the switch in the fourth, the new note in the fifth;
    // the macro sets the period a call later.
    const std::vector<uint16_t> expected = {0,      0x012F, 0x012F, 0x012F, 0x012F, 0x012F,
                                            0x012F, 0x012F, 0x012F, 0x010E, 0x010E, 0x010E};
    EXPECT_EQ(periods, expected);
}

// A track whose step says $80 goes on with the pattern it plays, and acts once per sequencer
// run like every track: its rows keep their length across the step change, whether the track
// that ends the step comes after it or before it. The continued track plays a note each second
// row (speed 0: a row per call, the period a call after the note); the other ends its step after
// three rows, and the next step's pattern plays a note on voice 2.
TEST_F(TfmxSequencerTest, ContinuedPatternKeepsItsRowsAcrossTheStepChange) {
    const std::vector<uint32_t> continued = {Note(0x1E, 0, 1), Note(0x20, 0, 1), Note(0x22, 0, 1),
                                             Note(0x24, 0, 1), Note(0x1E, 0, 1), Stop};
    const std::vector<uint32_t> ending = {Note(0x1E, 1, 2), End};
    const std::vector<uint32_t> next = {Note(0x24, 2, 0), Stop};
    const std::vector<uint16_t> periods = {0x012F, 0x010E, 0x00F0, 0x00D6, 0x012F};
    for (const bool continuedFirst : {true, false}) {
        SCOPED_TRACE(continuedFirst ? "continued track first" : "ending track first");
        Tune t;
        t.Steps = continuedFirst ? std::vector{Step({{0, 0}, {1, 0}}), Step({{0x80, 0}, {2, 0}})}
                                 : std::vector{Step({{1, 0}, {0, 0}}), Step({{2, 0}, {0x80, 0}})};
        t.Patterns = {continued, ending, next};
        t.Macros = {SquareMacro()};
        t.Tempo = 0;
        ASSERT_TRUE(Start(Build(t), SquareSamples()));
        std::vector<int> rows; // the calls whose periods show the continued track's notes
        for (int call = 1; call <= 12; ++call) {
            ASSERT_TRUE(H.Play());
            if (call == 5) {
                EXPECT_TRUE(Audible(2)) << "the next step's pattern plays from its row";
            }
            if (rows.size() < periods.size() && Channel(0).Period == periods[rows.size()])
                rows.push_back(call);
        }
        EXPECT_EQ(rows, (std::vector<int>{2, 4, 6, 8, 10}));
    }
}

// A track whose flag in the song header ($1C0 + 2 x track) is set keeps its rows, and its End
// still ends the step, but its notes are not played: track 0 (voice 0) ends the song after six
// rows, track 1 plays voice 1.
TEST_F(TfmxSequencerTest, MutedTracksKeepTheirTimeButPlayNoNotes) {
    Tune t = OneStep({Note(0x1E), Note(0x20), Note(0x1E, 0, 3), End});
    t.Steps = {Step({{0, 0}, {1, 0}})};
    t.Patterns.push_back({Note(0x24, 1, 20), End});
    const Bytes plain = Build(t);
    for (const auto& [track, sounding] : {std::pair{-1, 0x3}, std::pair{0, 0x2}, std::pair{1, 0x1}}) {
        SCOPED_TRACE(track);
        Bytes mdat = plain;
        if (track >= 0) PutWord(mdat, 0x1C0 + 2 * track, 1);
        ASSERT_TRUE(Start(mdat, SquareSamples()));
        int heard = 0, call = 0;
        while (call < 100 && !Ended()) {
            ASSERT_TRUE(H.Play());
            ++call;
            heard |= (Audible(0) ? 1 : 0) | (Audible(1) ? 2 : 0);
        }
        EXPECT_EQ(call, 1 + 6 * 6);
        EXPECT_EQ(heard, sounding);
    }
}

// WaitOnDMA waits for blocks of 2 x 32 bytes at period 303: 19392 colour clocks each, against
// 3546895 / 50 = 70938 a tick at 125 BPM. Eleven blocks (213312 clocks) last just over three
// ticks.
TEST_F(TfmxSequencerTest, WaitOnDmaWaitsForTheBlocksPaulaPlays) {
    for (const auto& [blocks, call] : {std::pair{0, 4}, std::pair{3, 5}, std::pair{9, 6}, std::pair{10, 7}}) {
        SCOPED_TRACE(blocks);
        Tune t = OneStep({Note(0x1E, 0, 0), Stop});
        t.Macros = {{0x00000000, 0x02000004, 0x03000020, 0x0E000040, 0x01000000, 0x08000000,
                     0x1A000000u | uint32_t(blocks), 0x0E000014, 0x07000000}};
        ASSERT_TRUE(Start(Build(t), SquareSamples()));
        int changed = 0;
        for (int n = 1; n <= 10 && changed == 0; ++n) {
            ASSERT_TRUE(H.Play());
            if (Channel(0).Volume == 20) changed = n;
        }
        EXPECT_EQ(changed, call);
    }
}

// A note of period 303 (AddNote in call 2), then the effect's commands from call 3 on.
TEST_F(TfmxSequencerTest, EffectsMovePeriodAndVolume) {
    struct Case {
        const char* What;
        std::vector<uint32_t> Commands;
        bool Volume;                  // else the period
        std::vector<uint16_t> Values; // calls 3, 4, ...
    };
    for (const Case& c : {
             // (0x800 + delta) * 303 >> 11, delta moving by 16 and turning every 4 ticks
             Case{"vibrato", {0x0C040010}, false, {305, 307, 305, 303, 300, 298, 300}},
             // from 303 towards note + 2 (270): 303 * 248 >> 8 each tick, then the target
             Case{"portamento", {0x0B010008, 0x08020000}, false, {293, 283, 274, 270, 270}},
             // by 4 towards 32, one step every 2 ticks after the first 2
             Case{"envelope", {0x0F040120}, true, {64, 60, 60, 56, 56, 52}},
             // 3 * note volume (15) + 4
             Case{"add volume", {0x0D000004}, true, {49, 49}},
         }) {
        SCOPED_TRACE(c.What);
        Tune t = OneStep({Note(0x1E, 0, 0), Stop});
        t.Macros[0].pop_back();
        t.Macros[0].insert(t.Macros[0].end(), c.Commands.begin(), c.Commands.end());
        t.Macros[0].push_back(0x07000000);
        ASSERT_TRUE(Start(Build(t), SquareSamples()));
        ASSERT_TRUE(H.Play());
        ASSERT_TRUE(H.Play());
        for (size_t i = 0; i < c.Values.size(); ++i) {
            ASSERT_TRUE(H.Play());
            EXPECT_EQ(c.Volume ? uint16_t(Channel(0).Volume) : uint16_t(Channel(0).Period), c.Values[i])
                << "call " << i + 3;
        }
    }
}

TEST_F(TfmxSequencerTest, ChannelStartedWithoutASamplePlaysSilence) {
    Tune t = OneStep({Note(0x1E, 0, 0), Stop});
    t.Macros = {{0x0E000040, 0x01000000, 0x08000000, 0x07000000}};
    ASSERT_TRUE(Start(Build(t), SquareSamples()));
    ASSERT_TRUE(H.Play());
    ASSERT_TRUE(H.Play());
    EXPECT_TRUE(Sounding(0));
    EXPECT_FALSE(Audible(0));
    EXPECT_EQ(Channel(0).Length, 1u);
}

TEST_F(TfmxSequencerTest, FadeMovesEveryVoiceVolume) {
    Tune t = OneStep({Note(0x1E, 0, 0x7F), End});
    t.Steps.insert(t.Steps.begin(), {CommandStep(4, 0, 0), CommandStep(4, 8, 0x40)}); // silence, then up
    ASSERT_TRUE(Start(Build(t), SquareSamples()));
    for (int call = 1; call <= 200; ++call) {
        ASSERT_TRUE(H.Play());
        // One unit every 8 voice passes, four passes a tick.
        if (call >= 2) {
            EXPECT_NEAR(Channel(0).Volume, std::min(64, call / 2), 1) << "call " << call;
        }
    }
}

} // namespace
