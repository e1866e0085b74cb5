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

} // namespace
