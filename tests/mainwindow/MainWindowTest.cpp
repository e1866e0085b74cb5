// The main window: its shape, its buttons and displays over tune control, and the plug-in's end
// reports reaching it through its own event loop.
#include "WindowFixture.h"

#include "platform/win/SharedField.h"

namespace {

// The window is the 336×139 skin without a frame; its region drops a few pixels at each corner, so
// (0,0) and (1,1) fall outside while (7,0) and (0,6) on the edges fall inside, and the mask is
// that same region.
TEST(MainWindowShape, IsTheSkinWithRoundedCorners) {
    WindowPlayer p;
    EXPECT_EQ(p.window.size(), QSize(336, 139));
    EXPECT_TRUE(p.window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(p.window.windowTitle(), "TIV");
    const QRegion region = MainWindow::WindowRegion();
    for (QPoint outside : {QPoint(0, 0), QPoint(335, 0), QPoint(0, 138), QPoint(335, 138), QPoint(1, 1)})
        EXPECT_FALSE(region.contains(outside)) << outside.x() << "," << outside.y();
    for (QPoint inside : {QPoint(7, 0), QPoint(0, 6), QPoint(168, 70), QPoint(335, 69), QPoint(168, 138)})
        EXPECT_TRUE(region.contains(inside)) << inside.x() << "," << inside.y();
    EXPECT_EQ(p.window.mask(), region);

    // Each button's position in the skin, looked up by id.
    const struct {
        int Id, X, Y;
        const char* Tooltip;
    } places[] = {{1000, 7, 4, "About Tiv"},
                  {1072, 171, 113, "Play"},
                  {1018, 189, 86, "Toggle Ch.D/DMA"},
                  {5, 257, 85, "Load tune(s)"},
                  {1007, 305, 85, "Playlist"}};
    for (const auto& place : places) {
        ASSERT_NE(p.window.Button(place.Id), nullptr) << place.Id;
        EXPECT_EQ(p.window.Button(place.Id)->pos(), QPoint(place.X, place.Y)) << place.Id;
    }
    EXPECT_EQ(p.window.Slider(1008)->pos(), QPoint(274, 117));
    EXPECT_EQ(p.window.Label(1009)->geometry(), QRect(26, 34, 51, 15));
}

TEST(MainWindowDisplay, WelcomesUntilATuneIsReadyThenNamesIt) {
    WindowPlayer p;
    // Before any tune is ready the displays hold fixed texts, the subtune display holds ten spaces
    // and button 1076 is disabled.
    EXPECT_EQ(p.Text(1010), "Welcome to Tiv");
    EXPECT_EQ(p.Text(1011), "Brask 2006");
    EXPECT_EQ(p.Text(1012), "Select a tune...");
    EXPECT_EQ(p.Text(1013), "Hz");
    EXPECT_EQ(p.Text(1019), "          ");
    EXPECT_FALSE(p.window.Button(1076)->isEnabled());

    p.Click(1072);
    ASSERT_TRUE(p.Playing());
    // The refresh timer writes the subtune display, so the test waits for "1/3" before reading the
    // other displays.
    ASSERT_TRUE(p.Until([&] { return p.Text(1019) == "1/3"; })) << p.Text(1019);
    // Operation Thunderbolt has several subtunes: the first entry is its subtune 1.
    EXPECT_EQ(p.Text(1010), std::string(p.engine.CurrentTune.Title) + " #1");
    // The third display names the first plug-in, and 1013 shows the entry's rate followed by "Hz".
    EXPECT_EQ(p.Text(1012), p.engine.Plugins().Info(0).PluginName);
    EXPECT_EQ(p.Text(1013), std::to_string(p.list.Entry(0).Rate()) + "Hz");
    EXPECT_EQ(p.Text(1019), "1/3");
    EXPECT_EQ(p.Text(1009), "00:00");
    EXPECT_TRUE(p.window.Button(1076)->isEnabled());
    // The time display counts the plug-in's seconds.
    ASSERT_TRUE(p.Until([&] { return LoadShared(p.engine.Host.ElapsedTime) == 1; }));
    EXPECT_TRUE(p.Until([&] { return p.Text(1009) == "00:01"; })) << p.Text(1009);
}

TEST(MainWindowButtons, DriveTuneControl) {
    WindowPlayer p;
    // Play (1072) is enabled and 1071 disabled until a tune plays; playing enables 1071, 1073,
    // 1074 and 1075.
    EXPECT_TRUE(p.window.Button(1072)->isEnabled());
    EXPECT_FALSE(p.window.Button(1071)->isEnabled());
    p.Click(1072);
    ASSERT_TRUE(p.Playing());
    EXPECT_EQ(LoadShared(p.engine.Host.Playing), 1);
    for (int id : {1071, 1073, 1074, 1075}) EXPECT_TRUE(p.window.Button(id)->isEnabled()) << id;

    // 1075 moves to the next entry and 1074 back to the previous one.
    p.Click(1075);
    EXPECT_EQ(p.list.FindCurrentEntry(), 1);
    p.Click(1074);
    EXPECT_EQ(p.list.FindCurrentEntry(), 0);

    // 1073 pauses: the engine's Paused flag is set, the host's Playing flag cleared and the window
    // blinks until a second click resumes.
    p.Click(1073);
    EXPECT_EQ(LoadShared(p.engine.State.Paused), 1);
    EXPECT_EQ(LoadShared(p.engine.Host.Playing), 0);
    EXPECT_TRUE(p.window.IsBlinking());
    ASSERT_TRUE(p.Until([&] { return p.window.BlinkPhase(); }));
    p.Click(1073);
    EXPECT_EQ(LoadShared(p.engine.State.Paused), 0);
    EXPECT_EQ(LoadShared(p.engine.Host.Playing), 1);
    EXPECT_FALSE(p.window.IsBlinking());

    // 1015 mutes channel 0; 1071 stops playback, which also clears the mute and releases the
    // toggle.
    p.Click(1015);
    EXPECT_EQ(LoadShared(p.engine.Host.ChannelMute[0]), 1);
    p.Click(1071);
    EXPECT_FALSE(p.Playing());
    EXPECT_EQ(LoadShared(p.engine.Host.ChannelMute[0]), 0);
    EXPECT_EQ(p.window.Button(1015)->GetCheck(), 0); // the toggle is released with the mute
    EXPECT_TRUE(p.window.Button(1072)->isEnabled());
    EXPECT_FALSE(p.window.Button(1071)->isEnabled());

    // 1006 sets playlist mode 1 and button 7 turns shuffle on.
    p.Click(1006);
    EXPECT_EQ(p.engine.Settings.PlaylistMode, 1);
    p.Click(7);
    EXPECT_TRUE(p.engine.Settings.ShuffleMode);
}

TEST(MainWindowMessages, APluginsEndReportMovesToTheNextEntry) {
    WindowPlayer p;
    // With lengths set to 10 the first entry ends while the test waits; the end report reaches
    // only the window's own event loop, which moves to entry 1, subtune 2 of 3.
    p.SetLengths(10);
    p.Click(1072);
    // Nobody takes the messages but the window's own event loop.
    ASSERT_TRUE(p.Until([&] { return p.list.FindCurrentEntry() == 1; }));
    EXPECT_TRUE(p.Playing());
    EXPECT_TRUE(p.Until([&] { return p.Text(1019) == "2/3"; })) << p.Text(1019);
}

} // namespace
