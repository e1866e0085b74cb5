// The David Whittaker play fuzz target, whose source is built in, over seed inputs: the shared
// tune, the small tunes of the other layouts, and files that are no tune; and what its player
// does with the plug-in.
#include "DwFixtures.h"

#include "fuzz/FuzzInput.h"
#include "fuzz/PlayHarness.h"
#include "tests/support/PlaySeeds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
PluginPlayer& FuzzPlayer();

namespace {

using namespace dw_fixture;

using Bytes = std::vector<uint8_t>;

TEST(DwPlayFuzzTarget, AcceptsSeedInputs) {
    const Bytes beast = ReadFile(SharedTune());
    ASSERT_FALSE(beast.empty());
    for (const auto& seed : {beast, FilterLayout(), HandlerLayout(), BaseLayout(), Bytes{}, Bytes(3, 0x48)}) {
        PlaySeedAsTheTargetsSeedsHoldIt(seed);
    }
}

// A tune's own init may write anywhere in its memory, over the mailbox too: the target takes the
// subtune count our routine reports from the recognition, not from what the init left.
TEST(DwPlayFuzzTarget, AcceptsATuneWhoseInitClearsTheMailbox) {
    Bytes input(PlayControls::Size, 0);
    Bytes tune = FilterLayout();
    const Bytes clear =
        dw_fixture::Bytes({0x4279, 0x0000, 0x0202}); // clr.w $202, over the init's move.w d1,$300
    std::copy(clear.begin(), clear.end(), tune.begin() + 28);
    input.insert(input.end(), tune.begin(), tune.end());
    EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
    uint16_t count = 1;
    std::memcpy(&count, FuzzPlayer().Harness.Machine->MainRam + 0x202, 2);
    EXPECT_EQ(count, 0) << "the init ran";
}

// The target plays through the plug-in library: the file is recognised and its subtunes counted
// on the second machine as the playlist adds it, and the entry's subtune is started at the
// entry's speed.
TEST(DwPlayFuzzTarget, StartsTheEntrysSubtuneThroughThePlugin) {
    const struct {
        Bytes Head;
        int32_t Subtune;
        uint8_t Speed; // the song's speed byte, which the tune's init stores
    } cases[] = {{Bytes(PlayControls::Size, 0), 1, 3}, {Bytes{2}, 2, 4}, {Bytes{3}, 3, 5}};
    FuzzInputFile file;
    const Bytes tune = FilterLayout();
    const std::string& path = file.Hold(tune.data(), tune.size());
    PluginPlayer& player = FuzzPlayer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Subtune);
        const PluginPlayer::Report report =
            player.Play(PlayControls::From(c.Head), path.c_str(), 2000, 2, [](const EmuMachine&) {});
        EXPECT_EQ(report.InfoResult, PluginSuccess);
        EXPECT_EQ(report.Info.SubtuneCount, 3);
        EXPECT_EQ(report.Subtune, c.Subtune);
        EXPECT_EQ(report.Result, PluginSuccess);
        EXPECT_TRUE(report.Finished);
        uint16_t speed = 0;
        std::memcpy(&speed, player.Harness.Machine->MainRam + SpeedWord, 2);
        EXPECT_EQ(speed & 0xFF, c.Speed);
    }
}

} // namespace
