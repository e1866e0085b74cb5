// The silence handshake seen from a plug-in: the fade at a tune's end has run down to silence,
// and the audio thread has left the plug-in, before the next tune is prepared.
#include "PlayerFixture.h"

#include <cstdlib>

namespace {

TEST(TuneEndFade, ATuneEndFadesToSilenceBeforeTheNextTuneIsPrepared) {
    setenv("TIV_SPY_TARGET", OSTREL_PLUGIN, 1);
    Player p(10, SPY_PLUGIN, "spy.tiv");
    ASSERT_EQ(p.engine.Plugins().Count(), 1);
    SpyStats& spy = SpyOf(p.engine);
    p.control.Play();
    ASSERT_TRUE(p.RunUntil([&] { return p.list.FindCurrentEntry() == 1; })); // ended by itself
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    p.control.Next(); // the user's Next cuts the tune without a fade

    std::lock_guard lock(spy.Mutex);
    ASSERT_EQ(spy.Inits.size(), 3u);
    const SpyStats::AtInit& automatic = spy.Inits[1];
    EXPECT_FALSE(automatic.Rendering);
    EXPECT_EQ(automatic.FadeLevel, 0.0f);
    // A fade of 100 ms spans several blocks; its last frames are all but silent (the gain is
    // down to a few steps of 1/4410).
    EXPECT_GE(automatic.FadeBlocks, 2);
    EXPECT_LT(automatic.LastTailPeak, 100);
    const SpyStats::AtInit& user = spy.Inits[2];
    EXPECT_FALSE(user.Rendering);
    EXPECT_EQ(user.FadeLevel, 0.0f);
    EXPECT_LE(user.FadeBlocks, 1);
}

} // namespace
