// Play, Next and Stop in fast succession: a tune is prepared only while the audio thread is out of
// the plug-in. Built with ThreadSanitizer this also checks that every shared field is accessed
// through the shared-field functions.
#include "EngineTestSupport.h"

#include "platform/win/SharedField.h"

namespace {

TEST(SilenceHandshake, NoTuneIsPreparedWhileThePluginRenders) {
    EngineSetup setup(StreamingIni("dummy", 7056));
    setup.Plugin(FAKE_PLUGIN, "fake.tiv");
    PlayerEngine& engine = setup.Start();
    ASSERT_TRUE(engine.OpenAudio());
    FakeStats& stats = setup.Stats();
    stats.FillDelayUs.store(300); // widens the window a missed handshake would open

    constexpr int Cycles = 150;
    for (int i = 0; i < Cycles; ++i) {
        ASSERT_EQ(engine.PrepareTune("/m/tune.fka", 1), PluginSuccess); // Play
        engine.Play();
        if (i % 3 == 1) std::this_thread::sleep_for(std::chrono::microseconds(500 * (i % 7)));
        ASSERT_EQ(engine.PrepareTune("/m/next.fka", 2), PluginSuccess); // Next, during the first blocks
        engine.Play();
        if (i % 5 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(12));
        ASSERT_TRUE(engine.Stop()); // Stop
    }
    EXPECT_EQ(stats.Overlaps.load(), 0);
    EXPECT_EQ(stats.TuneStarts.load(), 2 * Cycles);
    EXPECT_GT(stats.Fills.load(), 0);
}

} // namespace
