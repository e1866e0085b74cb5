// The preferences window's pane switch and the window arithmetic: frames kept at their top-left
// corner, the docked place and snap area, window levels and row heights.

#include "TRWPrefWindow.h"
#include "WindowGeometry.h"

#include "QtWait.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QSlider>
#include <QTest>
#include <QToolBar>

using namespace tarnolux;
using qtwait::waitUntil;

namespace {

// Fixture that moves the preferences window to (120, 90), shows it and waits until it is exposed
// and no pane switch is running, so each test starts from the settled first pane; the body runs
// only after both members below are built.
struct ShownPrefWindow {
    ShownPrefWindow() {
        window.move(120, 90);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(waitUntil([&] { return !window.isSwitching(); }));
    }
    // Declared before window on purpose: members are built in declaration order, so the window
    // receives a settings object that already exists.
    GeneralSettings settings;
    TRWPrefWindow window{settings};
};

} // namespace

TEST(PrefWindow, SwitchFromGeneralToLayoutShowsTheEmptyViewThenThePaneAtItsSize) {
    ShownPrefWindow shown;
    TRWPrefWindow& w = shown.window;
    ASSERT_EQ(w.currentView(), w.paneView(1));
    EXPECT_EQ(w.paneView(1)->size(), QSize(590, 213));
    const QPoint corner = w.geometry().topLeft();

    // Started just before the trigger so that elapsed time covers the whole switch; the check
    // below asks for 450 ms rather than 500 to allow for timer slack.
    QElapsedTimer clock;
    clock.start();
    w.toolbarItem("Layout")->trigger();
    // Straight after the trigger the empty view is current and the title has already changed; the
    // pane itself appears only once the waitUntil below sees it.
    EXPECT_EQ(w.currentView(), w.emptyView());
    EXPECT_EQ(w.windowTitle(), "Layout");
    ASSERT_TRUE(waitUntil([&] { return w.currentView() == w.paneView(2); }));
    EXPECT_GE(clock.elapsed(), 450) << "the frame moves for half a second";
    EXPECT_EQ(w.paneView(2)->objectName(), "prefLayout");
    EXPECT_EQ(w.paneView(2)->size(), QSize(590, 438));
    EXPECT_EQ(w.geometry().topLeft(), corner);
    // The frame grows to the pane's 438 plus whatever chrome() adds, while the top-left corner
    // stays where the fixture put it.
    EXPECT_EQ(w.geometry().size(), QSize(590, 438 + w.chrome()));
    EXPECT_EQ(w.selectedIdentifier(), "Layout");
    EXPECT_TRUE(w.toolbarItem("Layout")->isChecked());
    EXPECT_FALSE(w.toolbarItem("General")->isChecked());
}

TEST(PrefWindow, EveryPaneHasItsHeightAndTitle) {
    ShownPrefWindow shown;
    TRWPrefWindow& w = shown.window;
    const QPoint corner = w.geometry().topLeft();
    // General comes last, so the loop also checks a switch back to the starting pane, and the
    // title check after the loop sees its label.
    const std::pair<const char*, int> expected[] = {{"Advanced", 266}, {"iChat", 181},  {"Status", 205},
                                                    {"Folder", 308},   {"Output", 372}, {"General", 213}};
    for (const auto& [identifier, height] : expected) {
        SCOPED_TRACE(identifier);
        const PrefPane* pane = prefPaneByIdentifier(identifier);
        ASSERT_NE(pane, nullptr);
        w.switchPrefToolBar(pane->tag);
        ASSERT_TRUE(waitUntil([&] { return w.currentView() == w.paneView(pane->tag); }));
        EXPECT_EQ(w.currentView()->size(), QSize(590, height));
        EXPECT_EQ(w.currentView()->objectName(), pane->outlet);
        // Checked on every switch: resizing for each pane height must never move the window's
        // top-left corner.
        EXPECT_EQ(w.geometry().topLeft(), corner);
        EXPECT_EQ(w.windowTitle(), prefPaneLabel(*pane));
    }
    EXPECT_EQ(w.windowTitle(), "General");
}

TEST(PrefWindow, ToolbarHoldsTheSevenPanesInOrderAndUnknownNamesNothing) {
    GeneralSettings settings;
    TRWPrefWindow w(settings);
    EXPECT_EQ(w.toolbar()->objectName(), "PrefToolbar");
    QStringList items;
    for (QAction* a : w.toolbar()->actions()) items << (a->isSeparator() ? "-" : a->objectName());
    EXPECT_EQ(items,
              QStringList({"General", "-", "Layout", "Output", "Folder", "Status", "iChat", "Advanced"}));
    for (const PrefPane& pane : prefPanes()) {
        QAction* item = w.toolbarItem(pane.identifier);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->data().toInt(), pane.tag);
        EXPECT_EQ(item->property("imageName").toString(), pane.image);
        EXPECT_FALSE(item->toolTip().isEmpty());
    }
    EXPECT_EQ(w.toolbarItem("Save Document Item Identifier"), nullptr);
    EXPECT_EQ(w.toolbarItem("Colors"), nullptr);
    // A stored name that matches no pane selects General rather than leaving nothing selected.
    w.selectStoredPane("no such pane"); // falls back to the general pane
    EXPECT_EQ(w.selectedIdentifier(), "General");
}

TEST(PrefWindow, ControlsEditTheSettingsAndReportTheirKey) {
    GeneralSettings settings;
    settings.SetAlwaysonTop = false;
    settings.TransparenzWindow = 0.8;
    TRWPrefWindow w(settings);
    QStringList keys;
    QObject::connect(&w, &TRWPrefWindow::settingChanged, [&](const QString& key) { keys << key; });
    // The slider shows the 0.8 opacity as 80, so setValue(50) below stores 0.5 in the settings
    // passed in.
    EXPECT_EQ(w.findChild<QSlider*>("transcontrol")->value(), 80);
    w.findChild<QCheckBox*>("checkAlwaysontop")->click();
    w.findChild<QSlider*>("transcontrol")->setValue(50);
    w.findChild<QSlider*>("iconSizeControl")->setValue(20);
    EXPECT_TRUE(settings.SetAlwaysonTop);
    EXPECT_DOUBLE_EQ(settings.TransparenzWindow, 0.5);
    EXPECT_DOUBLE_EQ(settings.IconFileSize, 20);
    // One key is emitted per edited control, in the order the edits happened.
    EXPECT_EQ(keys, QStringList({"SetAlwaysonTop", "TransparenzWindow", "IconFileSize"}));
}

TEST(WindowGeometry, NewSizeKeepsTheTopLeftCorner) {
    const QRect frame(100, 200, 590, 213 + 82);
    // Traced: the new height is 438 + 82 = 520 with x and y unchanged; the second case gives 100 +
    // 21 = 121.
    EXPECT_EQ(setToNewSize(frame, QSize(590, 438), 82), QRect(100, 200, 590, 520));
    EXPECT_EQ(setToNewSize(frame, QSize(400, 100), 21), QRect(100, 200, 400, 121));
}

TEST(WindowGeometry, SnapAreaAndDockedPlace) {
    const QRect player(100, 100, 400, 200); // content bottom at 300
    // The docked place keeps the player's x and sits 25 below its bottom edge at 300.
    EXPECT_EQ(dockedPlace(player), QPoint(100, 325));
    struct Case {
        QPoint playlist;
        bool snaps;
    } cases[] = {
        {{200, 340}, true},  // 40 below, 100 to the right
        {{200, 350}, true},  // 50 below
        {{200, 360}, false}, // 60 below stays
        {{200, 260}, true},  // 40 above the bottom
        {{500, 325}, true},  // one width to the right
        {{501, 325}, false}, {{-300, 325}, true}, {{-301, 325}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(meetsSnapRule(player, c.playlist), c.snaps) << c.playlist.x() << "," << c.playlist.y();
}

TEST(WindowGeometry, LevelsAndRowHeights) {
    // Only the flag together with a value other than 1 gives the Status level; with the flag
    // false, every value gives Normal.
    EXPECT_EQ(windowLevelFor(1, true), WindowLevel::Normal);
    EXPECT_EQ(windowLevelFor(2, true), WindowLevel::Status);
    EXPECT_EQ(windowLevelFor(0, true), WindowLevel::Status); // the box's own action
    EXPECT_EQ(windowLevelFor(2, false), WindowLevel::Normal);
    EXPECT_EQ(int(WindowLevel::Normal), 4);
    EXPECT_EQ(int(WindowLevel::Status), 9);
    // A 12-point font with a line height of 15.
    EXPECT_EQ(playlistRowHeight(20, 15), 20);
    // Traced from the cases: the result is the larger of the first argument and line height + 1,
    // so 10, 16 and 0 all give 16.
    EXPECT_EQ(playlistRowHeight(10, 15), 16);
    EXPECT_EQ(playlistRowHeight(16, 15), 16);
    EXPECT_EQ(playlistRowHeight(0, 15), 16);
}
