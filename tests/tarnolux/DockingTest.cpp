// Docking of the playlist window on a real X server: dropping it near the player window snaps it
// into its place, a drop further off leaves it, the player window carries it along, and moving it
// itself undocks it.

#include "WindowDocking.h"
#include "WindowGeometry.h"

#include "QtWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

using namespace tarnolux;
using qtwait::waitUntil;

namespace {

// The player's content starts at (100, 100) at 400x200 and the playlist's at (600, 500), far
// enough apart that the playlist starts undocked. The dock member is built before this body,
// holding both windows, and the body waits until both are exposed so that later geometry is real.
class DockingTest : public ::testing::Test {
  protected:
    DockingTest() {
        player.setObjectName("mainWindow");
        playlist.setObjectName("playlistWindow");
        player.setGeometry(100, 100, 400, 200);
        playlist.setGeometry(600, 500, 400, 300);
        player.show();
        playlist.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&player));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&playlist));
    }

    // Moves a window's content as a drag by the user does: the window is key and then rests.
    void drag(QWidget& window, QPoint contentTopLeft) {
        activate(window);
        // geometry() is the content and pos() is the frame's corner, so subtracting their offset
        // moves the frame so that the content lands on the target. For example, with an offset of
        // (0, 25), a target of (200, 325) becomes move(200, 300).
        window.move(contentTopLeft - (window.geometry().topLeft() - window.pos()));
        ASSERT_TRUE(waitUntil([&] { return window.geometry().topLeft() == contentTopLeft; }));
        // Waits out the rest a drop needs, plus the docking animation time, plus 150 ms of margin,
        // then waits for any animation to end, so the checks see the settled place.
        QTest::qWait(WindowDock::kDropRest + WindowDock::kDockTime + 150);
        waitUntil([&] { return !dock.isAnimating(); });
    }
    void activate(QWidget& window) {
        window.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    }
    QPoint dockedPlace() const {
        // The gap below the player is the larger of kDockGap and the title height, so a docked
        // playlist's title bar never overlaps the player.
        return tarnolux::dockedPlace(player.geometry(), std::max(kDockGap, titleHeight()));
    }
    int titleHeight() const { return playlist.geometry().top() - playlist.frameGeometry().top(); }

    QWidget player, playlist;
    WindowDock dock{&player, &playlist};
};

} // namespace

// A drop 40 px below the player and 100 px to the right is close enough to snap: the playlist
// lines up with the player's left edge, and its content keeps its size.
TEST_F(DockingTest, DropFortyBelowAndHundredRightSnapsIntoPlace) {
    const QRect content = player.geometry();
    drag(playlist, QPoint(content.left() + 100, content.top() + content.height() + 40));
    EXPECT_TRUE(dock.docked());
    EXPECT_EQ(playlist.geometry().topLeft(), dockedPlace());
    // The literal 25 must equal max(kDockGap, titleHeight()) on the X server that runs the tests.
    EXPECT_EQ(playlist.geometry().topLeft(), QPoint(content.left(), content.bottom() + 1 + 25));
    EXPECT_EQ(playlist.size(), QSize(400, 300)) << "the content keeps its size";
}

TEST_F(DockingTest, DropSixtyBelowStaysWhereItWasDropped) {
    const QRect content = player.geometry();
    // At 60 px below, the drop is beyond snapping range and stays where it was dropped.
    const QPoint dropped(content.left() + 100, content.top() + content.height() + 60);
    drag(playlist, dropped);
    EXPECT_FALSE(dock.docked());
    EXPECT_EQ(playlist.geometry().topLeft(), dropped);
}

TEST_F(DockingTest, PlayerCarriesTheDockedPlaylistAndMovingThePlaylistUndocks) {
    const QRect content = player.geometry();
    drag(playlist, QPoint(content.left() + 10, content.top() + content.height() + 30));
    ASSERT_TRUE(dock.docked());

    // Moving the player to (300, 150) carries the docked playlist to y = 150 + 200 + 25. Later,
    // dragging the playlist itself undocks it, so the next player move leaves it in place.
    drag(player, QPoint(300, 150));
    EXPECT_TRUE(dock.docked());
    EXPECT_TRUE(waitUntil([&] { return playlist.geometry().topLeft() == dockedPlace(); }));
    EXPECT_EQ(playlist.geometry().topLeft(), QPoint(300, 150 + 200 + 25));

    const QPoint away(900, 600);
    drag(playlist, away);
    EXPECT_FALSE(dock.docked());
    EXPECT_EQ(playlist.geometry().topLeft(), away);
    drag(player, QPoint(120, 80));
    EXPECT_EQ(playlist.geometry().topLeft(), away) << "an undocked playlist window stays";
}

TEST_F(DockingTest, DisabledDockingNeverSnaps) {
    // With enabled returning false, even the 40 px drop that snaps in the first test leaves the
    // window where it was dropped.
    dock.enabled = [] { return false; };
    const QRect content = player.geometry();
    const QPoint dropped(content.left() + 100, content.top() + content.height() + 40);
    drag(playlist, dropped);
    EXPECT_FALSE(dock.docked());
    EXPECT_EQ(playlist.geometry().topLeft(), dropped);
}

int main(int argc, char** argv) {
    // The QApplication must exist before any fixture creates widgets, and it takes its arguments
    // before gtest parses the rest.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
