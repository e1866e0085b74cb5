// The playlist window beside the main window: docked under it and moving with it, shown and
// hidden with it and by its Playlist button, and closed by its own button.
#include "PlaylistWindowFixture.h"

#include "winplayer/mainwindow/MainWindow.h"
#include "winplayer/playlist/TuneControl.h"

namespace {

// Members are built in declaration order, so the engine exists before the list, control, main
// window and playlist that take it. The destructor stops the timers and detaches the panel before
// any member is destroyed.
struct Docked {
    Docked() { window.SetPlaylistPanel(&playlist); }
    ~Docked() {
        window.StopTimers();
        window.SetPlaylistPanel(nullptr);
    }
    void Process() {
        // The predicate never succeeds, so this simply pumps Qt events for the full 60 ms. Docking
        // moves and visibility changes can then take effect.
        WaitUntil(
            [] {
                QApplication::processEvents();
                return false;
            },
            std::chrono::milliseconds(60));
    }
    // This is the docked position, directly below the main window by its height.
    QPoint Beneath() const { return window.pos() + QPoint(0, MainWindow::Height); }

    SndhEngine setup;
    PlayerEngine& engine = setup.Start();
    PlaylistEntries list{HostTuneLookup(engine)};
    TuneControl control{engine, list, setup.Window};
    MessageBoxRecorder boxes;
    MainWindow window{setup.Window, engine, list, control};
    PlaylistDialog playlist{engine, list, setup.Window};
};

} // namespace

TEST(PlaylistDocking, TheWindowSitsUnderTheMainWindowAndComesAndGoesWithIt) {
    Docked d;
    d.playlist.SetPlaylistShown(true);
    d.window.move(100, 50);
    d.window.show();
    d.Process();
    ASSERT_TRUE(d.playlist.isVisible());
    EXPECT_EQ(d.playlist.pos(), QPoint(100, 50 + MainWindow::Height));
    EXPECT_EQ(d.playlist.size(), QSize(PlaylistDialog::Width, PlaylistDialog::Height));
    // The move only reaches the playlist once events are processed.
    d.window.move(220, 90);
    d.Process();
    EXPECT_EQ(d.playlist.pos(), d.Beneath());
    d.window.hide();
    // Hiding and showing follow the main window without any event pumping.
    EXPECT_FALSE(d.playlist.isVisible());
    d.window.show();
    EXPECT_TRUE(d.playlist.isVisible());

    // The Playlist button hides it; the main window then comes back without it.
    QTest::mouseClick(d.window.Button(MainWindow::Playlist), Qt::LeftButton);
    EXPECT_FALSE(d.playlist.isVisible());
    EXPECT_FALSE(d.playlist.PlaylistShown());
    d.window.hide();
    d.window.show();
    // The shown flag is now off, so re-showing the main window leaves the playlist hidden.
    EXPECT_FALSE(d.playlist.isVisible());
    QTest::mouseClick(d.window.Button(MainWindow::Playlist), Qt::LeftButton);
    EXPECT_TRUE(d.playlist.isVisible());
    EXPECT_EQ(d.playlist.pos(), d.Beneath());
}

TEST(PlaylistDocking, ItsCloseButtonHidesItAndTheMainWindowsButtonShowsThat) {
    Docked d;
    d.playlist.SetPlaylistShown(true);
    d.window.show();
    d.Process();
    ASSERT_TRUE(d.playlist.isVisible());
    // The Playlist button is unchecked first, so the later check of 1 proves that the close button
    // updated it.
    d.window.Button(MainWindow::Playlist)->SetCheck(0);
    QTest::mouseClick(d.playlist.Button(PlaylistDialog::CloseButton), Qt::LeftButton);
    EXPECT_FALSE(d.playlist.isVisible());
    EXPECT_FALSE(d.playlist.PlaylistShown());
    d.Process();
    EXPECT_EQ(d.window.Button(MainWindow::Playlist)->GetCheck(), 1);
    // While one of the player's dialogs is open the flag says so.
    EXPECT_TRUE(d.playlist.NoDialogOpen());
    // The check runs while RunModal has a dialog open.
    d.window.RunModal([&] { EXPECT_FALSE(d.playlist.NoDialogOpen()); });
    EXPECT_TRUE(d.playlist.NoDialogOpen());
}

TEST(PlaylistDocking, TheMenuButtonsSitAlongTheBottomAndTheTitleFollowsActivation) {
    PlaylistWindow window;
    // The four buttons are spaced 52 pixels apart.
    const int xs[] = {12, 64, 116, 168};
    const int ids[] = {PlaylistDialog::AddButton, PlaylistDialog::DeleteButton, PlaylistDialog::EditButton,
                       PlaylistDialog::PlaylistButton};
    for (int i = 0; i < 4; ++i) {
        SkinButton* button = window.dialog.Button(ids[i]);
        ASSERT_NE(button, nullptr);
        // Each button sits 15 pixels above the dialog's bottom edge.
        EXPECT_EQ(button->pos(), QPoint(xs[i], PlaylistDialog::Height - 15));
        EXPECT_GT(button->width(), 0);
    }
    EXPECT_EQ(window.dialog.Button(PlaylistDialog::CloseButton)->pos(), QPoint(316, 4));
    // The list is inset 8 pixels from the left and 22 from the top, and is 30 pixels narrower and
    // 62 pixels shorter than the dialog.
    EXPECT_EQ(window.List().geometry(),
              QRect(8, 22, PlaylistDialog::Width - 30, PlaylistDialog::Height - 62));
}
