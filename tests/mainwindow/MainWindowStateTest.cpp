// The main window's indicators and title strip, the composer line, an emulation failure, the
// playlist window's button, minimizing, the About box and closing.
#include "WindowFixture.h"

#include "winplayer/mainwindow/AboutDialog.h"
#include "winplayer/mainwindow/FileDialogs.h"
#include "winplayer/skin/LinkLabel.h"

#include "platform/win/SharedField.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QScreen>
#include <QMenu>
#include <QTimer>

#include <cstring>

namespace {

// Grabs a rectangle of the window as it is drawn now and converts it to RGB32, the format Bitmap
// also produces, so QImage equality compares the pixels alone.
QImage Part(QWidget& window, QRect area) {
    return window.grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

// Skin bitmap by resource id, in the same format as Part.
QImage Bitmap(int id) {
    return LoadSkinImage(id).convertToFormat(QImage::Format_RGB32);
}

TEST(MainWindowPaint, IndicatorsAppearAfterStartUpAndFollowTheModes) {
    Player player;
    MainWindow window(player.setup.Window, player.engine, player.list, player.control);
    window.show();
    // Window coordinates of the loop and shuffle indicators; each area must be exactly the size of
    // the bitmap it is compared with for the images to be equal.
    const QRect loop(26, 58, 51, 5), shuffle(26, 68, 27, 5);
    // Before SetStartupDone no indicator is drawn yet: the loop area matches bitmap 140 cut at the
    // same rectangle.
    EXPECT_EQ(Part(window, loop), Bitmap(140).copy(loop));
    window.SetStartupDone();
    EXPECT_EQ(Part(window, loop), Bitmap(259));
    EXPECT_EQ(Part(window, shuffle), Bitmap(264));
    // Each Loopmode command moves the loop indicator on, from 259 to 261 and then to 260; one
    // Playorder command turns the shuffle indicator from 264 to 263.
    window.Command(MainWindow::Loopmode);
    EXPECT_EQ(Part(window, loop), Bitmap(261));
    window.Command(MainWindow::Loopmode);
    EXPECT_EQ(Part(window, loop), Bitmap(260));
    window.Command(MainWindow::Playorder);
    EXPECT_EQ(Part(window, shuffle), Bitmap(263));
    // The title strip is the inactive one until the window is activated.
    EXPECT_EQ(Part(window, QRect(30, 0, 250, 18)), Bitmap(189).copy(30, 0, 250, 18));
    window.activateWindow();
    // The platform may refuse activation, so the active title strip is checked only if the window
    // became active within 500 ms; processEvents lets the activation arrive.
    const bool active = WaitUntil(
        [&] {
            QApplication::processEvents();
            return window.isActiveWindow();
        },
        std::chrono::milliseconds(500));
    if (active) {
        EXPECT_EQ(Part(window, QRect(30, 0, 250, 18)), Bitmap(190).copy(30, 0, 250, 18));
    }
}

TEST(MainWindowDisplay, TheComposerLineNamesTheYearOnce) {
    WindowPlayer p;
    // Starts playback so a tune is loaded and the refresh timer writes its composer and year.
    p.Click(1072);
    // The year is appended as two spaces and "(year)", but not when the composer text already
    // holds it; an empty year leaves the composer alone.
    const struct {
        const char *Composer, *Year, *Shown;
    } cases[] = {
        {"Rob Hubbard", "1986", "Rob Hubbard  (1986)"},
        {"Rob Hubbard 1986", "1986", "Rob Hubbard 1986"},
        {"Rob Hubbard", "", "Rob Hubbard"},
        {"J\xF6rg", "1990", "J\xF6rg  (1990)"}, // 8-bit text goes to the skin's font as it is
    };
    // Each case writes straight into the engine's current tune record; nothing tells the window,
    // so only a later timer refresh can show the change.
    for (const auto& c : cases) {
        std::strcpy(p.engine.CurrentTune.Composer, c.Composer);
        std::strcpy(p.engine.CurrentTune.Year, c.Year);
        // The next display refresh shows it, however late the busy machine runs its timer.
        EXPECT_TRUE(p.Until([&] { return p.Text(1011) == c.Shown; })) << p.Text(1011);
    }
    // With a single subtune the title line is the bare title, without the " #n" a tune with
    // several subtunes gets.
    p.engine.CurrentTune.SubtuneCount = 1;
    EXPECT_TRUE(p.Until([&] { return p.Text(1010) == p.engine.CurrentTune.Title; })) << p.Text(1010);
}

TEST(MainWindowFailure, AnEmulationErrorIsReportedOnceAndTheTuneIsPreparedAgain) {
    WindowPlayer p;
    p.Click(1072);
    ASSERT_TRUE(p.Playing());
    // Raises the error flag in the shared host record as the plug-in would; Process(150) gives the
    // window's timer time to see it.
    StoreShared(p.engine.Host.EmulationError, uint8_t{1});
    p.Process(150);
    // Only one message box, although the window keeps running for the whole 150 ms.
    ASSERT_EQ(p.boxes.Boxes.size(), 1u);
    EXPECT_EQ(p.boxes.Boxes[0].Text, "Plugin has reported an internal error\n\nSOUND EMULATION STOPPED!!");
    EXPECT_EQ(p.boxes.Boxes[0].Caption, "TIV - Internal Error");
    EXPECT_FALSE(p.Playing());
    // After the report the window has stopped playback, cleared the error flag and left TuneReady
    // at 1, so the play click below starts the tune again.
    EXPECT_EQ(LoadShared(p.engine.Host.Playing), 0);
    EXPECT_EQ(LoadShared(p.engine.Host.EmulationError), 0);
    EXPECT_EQ(LoadShared(p.engine.Host.TuneReady), 1);
    EXPECT_TRUE(p.window.IsRefreshing());
    p.Click(1072);
    EXPECT_TRUE(p.Playing());
    EXPECT_EQ(LoadShared(p.engine.Host.Playing), 1);
}

TEST(MainWindowPlaylist, TheButtonShowsAndHidesThePlaylistWindow) {
    WindowPlayer p;
    // With no playlist panel set, the button reports a failure in a box.
    p.Click(1007);
    ASSERT_EQ(p.boxes.Boxes.size(), 1u);
    EXPECT_EQ(p.boxes.Boxes[0].Text, "Internal playlist failure !!");
    EXPECT_EQ(p.boxes.Boxes[0].Caption, "TIV - Playlist Error");
    // The failed click left the toggle down; it is released before the panel is attached.
    p.window.Button(1007)->SetCheck(0);

    FakePanel panel;
    p.window.SetPlaylistPanel(&panel);
    panel.Widget.show();
    // Hiding through the button clears the panel's shown flag and saves its control data exactly
    // once.
    p.Click(1007);
    EXPECT_TRUE(panel.Widget.isHidden());
    EXPECT_FALSE(panel.Shown);
    EXPECT_EQ(panel.Saves, 1);
    EXPECT_EQ(p.window.Button(1007)->GetCheck(), 1); // down while hidden
    p.Click(1007);
    EXPECT_TRUE(panel.Widget.isVisible());
    EXPECT_TRUE(panel.Shown);
    // Shown again, the panel sits directly below the main window, 139 pixels being the main
    // window's height.
    EXPECT_EQ(panel.Widget.pos(), p.window.pos() + QPoint(0, 139));

    // The playlist window closed itself.
    p.window.Button(1007)->SetCheck(0);
    panel.Widget.hide();
    // The playlist window reports closing itself by posting WM_PLAYLIST_HIDDEN to the native main
    // window; the window's own event loop handles it, so the test waits with Until rather than
    // checking at once.
    ASSERT_TRUE(PostMessage(p.setup.Window, WM_PLAYLIST_HIDDEN, 0, 0));
    ASSERT_TRUE(p.Until([&] { return p.window.Button(1007)->GetCheck() == 1; }));

    // Hiding the main window takes the playlist along; showing brings it back when it was shown.
    panel.Shown = true;
    // Shown is set first so that ShowNormal has a reason to bring the panel back.
    panel.Widget.show();
    p.window.hide();
    EXPECT_TRUE(panel.Widget.isHidden());
    p.window.ShowNormal();
    EXPECT_TRUE(panel.Widget.isVisible());
}

TEST(MainWindowMinimize, HidesToTheTrayOnlyWhenThereIsOne) {
    WindowPlayer p;
    // Without a tray, button 3 minimizes the ordinary way and the window stays visible.
    p.window.SetTrayAvailable(false);
    p.Click(3);
    p.Process(10);
    EXPECT_TRUE(p.window.isVisible()); // nothing could bring a hidden window back
    EXPECT_TRUE(p.window.isMinimized());
    p.window.ShowNormal();

    p.window.SetTrayAvailable(true);
    // With a tray, only a minimize made with the mouse hides the window; TrayClick then toggles it
    // between shown and hidden.
    p.window.RunSystemCommand(MainWindow::SystemCommand::Minimize, false); // from the keyboard
    EXPECT_TRUE(p.window.isVisible());
    p.window.RunSystemCommand(MainWindow::SystemCommand::Minimize, true); // with the mouse
    EXPECT_FALSE(p.window.isVisible());
    p.window.Command(MainWindow::TrayClick);
    EXPECT_TRUE(p.window.isVisible());
    p.window.Command(MainWindow::TrayClick);
    EXPECT_FALSE(p.window.isVisible());

    // While a dialog is open the tray's click does nothing.
    FakePanel panel;
    p.window.SetPlaylistPanel(&panel);
    // NoDialog false stands for a dialog open in the playlist window.
    panel.NoDialog = false;
    p.window.Command(MainWindow::TrayClick);
    EXPECT_FALSE(p.window.isVisible());
}

TEST(MainWindowMinimize, TheSystemMenuOnTheTitleStripMinimizesToTheTray) {
    WindowPlayer p;
    p.window.SetTrayAvailable(true);
    QStringList items;
    // The menu's exec blocks until it closes, so the action is armed before the event is sent;
    // with popup set WhenModal polls for the active popup, records each item ("-" for separators),
    // makes Minimize active and presses Return.
    WhenModal(
        [&](QWidget* popup) {
            auto* menu = qobject_cast<QMenu*>(popup);
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions()) {
                items << (action->isSeparator() ? "-" : action->text());
                if (action->text() == "Minimize") menu->setActiveAction(action);
            }
            QTest::keyClick(menu, Qt::Key_Return);
        },
        true);
    // A context menu request at (100, 5) falls inside the 18-pixel title strip.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(100, 5), p.window.mapToGlobal(QPoint(100, 5)));
    QApplication::sendEvent(&p.window, &click);
    // The menu holds exactly these items in this order, and choosing Minimize with a tray present
    // hides the window.
    EXPECT_EQ(items, (QStringList{"About TIV...", "-", "Move", "Minimize", "-", "Close"}));
    EXPECT_FALSE(p.window.isVisible());
}

// Closes the About box once it is up, after looking at it.
void InspectAbout(const std::function<void(QDialog&)>& look) {
    // The lambda runs from WhenModal's timer inside the box's modal loop; accepting ends that loop
    // so the click that opened the box can return.
    WhenModal([look](QWidget* modal) {
        auto* about = qobject_cast<QDialog*>(modal);
        ASSERT_NE(about, nullptr);
        look(*about);
        about->accept();
    });
}

TEST(AboutBox, ShowsTheProgramAndItsLinksWhileThePlaylistWaits) {
    WindowPlayer p;
    FakePanel panel;
    p.window.SetPlaylistPanel(&panel);
    // Set inside the inspection so the test can tell the box really came up before Click returned.
    bool seen = false;
    InspectAbout([&](QDialog& about) {
        seen = true;
        EXPECT_EQ(about.windowTitle(), "About Tiv...");
        EXPECT_FALSE(panel.NoDialog);
        QStringList texts;
        for (QLabel* label : about.findChildren<QLabel*>()) texts << label->text();
        EXPECT_TRUE(texts.contains("Tiv 2.0 Beta"));
        // Links are found by object name, the numeric id as text; only their URL schemes and the
        // mail subject are checked.
        auto* web = about.findChild<LinkLabel*>("1029");
        auto* mail = about.findChild<LinkLabel*>("1030");
        ASSERT_NE(web, nullptr);
        ASSERT_NE(mail, nullptr);
        EXPECT_TRUE(web->Url().startsWith("https://"));
        EXPECT_TRUE(mail->Url().startsWith("mailto:"));
        EXPECT_TRUE(mail->Url().contains("?subject="));
        EXPECT_NE(about.findChild<QWidget*>("1"), nullptr);
    });
    // Click(1000) returns only after InspectAbout has accepted the box.
    p.Click(1000);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(panel.NoDialog);
}

// Placement puts the box at the main window's top-left corner, then pulls it left or up just far
// enough to end inside the work area, and never moves it right or down.
TEST(AboutBox, StaysWithinTheWorkArea) {
    const QRect work(0, 0, 1000, 700);
    const QSize box(300, 120);
    // Worked: a main window at x 800 plus the 300-wide box would end at 1100, past 1000, so x
    // becomes 1000 − 300 = 700; y 650 plus 120 would end at 770, past 700, so y becomes 580.
    const struct {
        QRect Main;
        QPoint Expected;
    } cases[] = {
        {QRect(100, 100, 336, 139), QPoint(100, 100)}, // at the main window's corner
        {QRect(800, 100, 336, 139), QPoint(700, 100)}, // pulled left
        {QRect(100, 650, 336, 139), QPoint(100, 580)}, // pulled up
        {QRect(900, 690, 100, 10), QPoint(700, 580)},  // both
        {QRect(-50, -20, 336, 139), QPoint(-50, -20)}, // never moved right or down
    };
    for (const auto& c : cases)
        EXPECT_EQ(AboutDialog::Placement(c.Main, box, work), c.Expected) << c.Main.x();
}

// A stored position inside the work area is used as it is; one far outside is clamped onto it.
TEST(MainWindowPlacement, TheStoredPositionIsKeptOnTheDesktop) {
    WindowPlayer p;
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    p.engine.Settings.WindowLeft = work.left() + 20;
    p.engine.Settings.WindowTop = work.top() + 10;
    p.window.ApplyStoredPlacement();
    EXPECT_EQ(p.window.pos(), QPoint(work.left() + 20, work.top() + 10));
    p.engine.Settings.WindowLeft = work.right() + 5000; // a screen that is gone
    p.engine.Settings.WindowTop = work.top() - 3000;
    p.window.ApplyStoredPlacement();
    // Clamped: x is right + 1 − 336 so the 336-pixel-wide window ends at the work area's right
    // edge, and y is pulled down to the top.
    EXPECT_EQ(p.window.pos(), QPoint(work.right() + 1 - 336, work.top()));
}

// The main window and the playlist window docked beneath it start wholly on the desktop, with
// a stored position or without one; hidden to the tray and shown again, they are where they were.
TEST(MainWindowPlacement, TheDockedPlaylistStartsOnTheDesktopAndWindowsComeBackInPlace) {
    WindowPlayer p;
    FakePanel panel;
    panel.Widget.resize(336, 271);
    p.window.SetPlaylistPanel(&panel);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // The docked block is the 139-pixel main window, a one-pixel gap and the 271-pixel playlist:
    // 411 pixels.
    const int block = 139 + 1 + 271;
    ASSERT_LE(block, work.height());
    // True when both the main window and the playlist one pixel below it lie inside the work area.
    const auto docked = [&] {
        const QRect main(p.window.pos(), QSize(336, 139));
        const QRect playlist(main.bottomLeft() + QPoint(0, 1), QSize(336, 271));
        return work.contains(main) && work.contains(playlist);
    };
    p.engine.Settings.WindowLeft = p.engine.Settings.WindowTop = 99999; // none stored
    // Starts the window low on the screen so the check shows that ApplyStoredPlacement moved it.
    p.window.move(work.left(), work.bottom() - 150);
    p.window.ApplyStoredPlacement();
    EXPECT_TRUE(docked()) << p.window.pos().y();
    // Without a stored position the whole block is centred: the corner is the work area's centre
    // less half of 336 by 411, that is (168, 205).
    EXPECT_EQ(p.window.pos(), work.center() - QPoint(336 / 2, block / 2));
    p.engine.Settings.WindowLeft = work.left() + 10;
    p.engine.Settings.WindowTop = work.bottom() - 150; // the main window fits, the playlist would not
    p.window.ApplyStoredPlacement();
    EXPECT_TRUE(docked()) << p.window.pos().y();
    // The stored left is kept, but the top is pulled up until the block's bottom meets the work
    // area's bottom: bottom + 1 − 411.
    EXPECT_EQ(p.window.pos(), QPoint(work.left() + 10, work.bottom() + 1 - block));
    // Room is kept for it while it is hidden too.
    panel.Shown = false;
    p.window.ApplyStoredPlacement();
    EXPECT_EQ(p.window.pos(), QPoint(work.left() + 10, work.bottom() + 1 - block));

    // Hidden to the tray and back.
    p.window.SetTrayAvailable(true);
    // Position before hiding to the tray; showing from the tray must restore it exactly.
    const QPoint before = p.window.pos();
    p.window.Command(MainWindow::Minimize);
    EXPECT_FALSE(p.window.isVisible());
    p.window.Command(MainWindow::TrayClick);
    EXPECT_TRUE(p.window.isVisible());
    EXPECT_EQ(p.window.pos(), before);
}

TEST(MainWindowClose, SavesThePlacementAndEndsThePlayer) {
    WindowPlayer p;
    p.Click(1072);
    p.window.move(40, 60);
    int closes = 0;
    // With a start-up handler set, the close button calls it once and the window's position is
    // stored in the settings.
    p.window.CloseRequested = [&] { ++closes; };
    p.Click(1001);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(p.engine.Settings.WindowLeft, 40);
    EXPECT_EQ(p.engine.Settings.WindowTop, 60);

    // Without start-up's handler the window stops, shuts the engine down and closes.
    p.window.CloseRequested = nullptr;
    // With no handler the close button itself stops the tune, hides the window, unloads every
    // plug-in and writes the settings to tiv.ini in the setup folder.
    p.Click(1001);
    EXPECT_FALSE(p.Playing());
    EXPECT_FALSE(p.window.isVisible());
    EXPECT_EQ(p.engine.Plugins().Count(), 0);
    const std::string ini = ReadText(p.setup.Folder / "tiv.ini");
    EXPECT_NE(ini.find("WindowLeft=40"), std::string::npos) << ini;
}

TEST(LoadDialog, FiltersNameThePluginsExtensionsInBothCases) {
    using namespace std::string_literals;
    // A Windows-style filter of description and pattern pairs separated by NULs and ended by two
    // NULs; the std::string literals keep the embedded NULs that a plain C string would cut off.
    const std::string filter = "All supported types\0*.sndh;*.snd\0Tiv playlist files (*.tvl)\0*.tvl\0"s
                               "All files (*.*)\0*.*\0\0"s;
    // Each extension gains an uppercase copy, the patterns are joined by spaces in parentheses
    // after the description (a parenthesised list already in the description is replaced), and
    // "*.*" becomes "*".
    EXPECT_EQ(NameFilters(filter), (QStringList{"All supported types (*.sndh *.SNDH *.snd *.SND)",
                                                "Tiv playlist files (*.tvl *.TVL)", "All files (*)"}));
    // An empty string, or text without a NUL-separated pair, gives no filters at all.
    EXPECT_TRUE(NameFilters("").isEmpty());
    EXPECT_TRUE(NameFilters("odd"s).isEmpty());
}

} // namespace
