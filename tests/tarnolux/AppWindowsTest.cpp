// The windows around the player window in the running program: the preference pane kept across
// a restart, the window level, transparency, row heights and status bar set from the panes, the
// fonts, the history sheet, the about window and which window the close command closes.

#include "AppSupport.h"
#include "AppWindows.h"
#include "FrequenzWindow.h"
#include "InformationWindow.h"
#include "KeySupport.h"
#include "LibraryActions.h"
#include "Localizable.h"
#include "MainWindow.h"
#include "PlaylistStore.h"
#include "PlaylistTable.h"
#include "PlaylistTableModel.h"
#include "TRWPrefWindow.h"
#include "WindowDocking.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QListWidget>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QTimer>
#include <QWindow>

#include <filesystem>
#include <map>

using appsupport::StartedApp;
using appsupport::waitFor;
using namespace tarnolux;

namespace {

class AppWindowsTest : public ::testing::Test {
  protected:
    // Setting the variable in the constructor means it is already in place when the test body
    // builds its StartedApp. The third argument, 1, overwrites any value already in the
    // environment.
    AppWindowsTest() { ::setenv("TARNOLUX_RESOURCES", TARNOLUX_RESOURCES_DIR, 1); }
    // Removed again so that no later test in the same process inherits the resources path.
    ~AppWindowsTest() override { ::unsetenv("TARNOLUX_RESOURCES"); }
    // Each test gets its own temporary folder. Passing the same folder to a second StartedApp is
    // how the restart tests make the second program see what the first one stored.
    testsupport::TempFolder folder;
};

// Reads the flags of the native window when one exists and falls back to the widget's own flags
// otherwise. The answer is then right for a window that has been shown and for one not yet made
// native.
bool onTop(QWidget& window) {
    const Qt::WindowFlags flags =
        window.windowHandle() ? window.windowHandle()->flags() : window.windowFlags();
    return flags.testFlag(Qt::WindowStaysOnTopHint);
}

} // namespace

// The inner block ends the first program before the second one starts on the same folder. The
// chosen pane can therefore only come back if it was stored by then.
TEST_F(AppWindowsTest, SelectedPaneIsKeptAcrossARestart) {
    {
        StartedApp started(folder);
        TRWPrefWindow& pref = *started.app->windows->prefWindow;
        // Pane switching may still be running after start-up, so the test waits for it to finish
        // before reading the selection.
        ASSERT_TRUE(waitFor([&] { return !pref.isSwitching(); }, 5000));
        EXPECT_EQ(pref.selectedIdentifier(), "General") << "a first start shows the general pane";
        // Triggering the toolbar action takes the same path as a click on the Output item.
        pref.toolbarItem("Output")->trigger();
        // Waiting here lets the switch complete before the program is torn down at the end of the
        // block.
        ASSERT_TRUE(waitFor([&] { return !pref.isSwitching(); }, 5000));
    }
    StartedApp again(folder);
    EXPECT_EQ(again.app->defaults.stringForKey("SelectedPrefToolbarItem"), "Output");
    TRWPrefWindow& pref = *again.app->windows->prefWindow;
    EXPECT_EQ(pref.windowTitle(), "Output");
    // Pane view 3 is the one the Output item brings up; the general pane is view 1, as the
    // first-open test below shows.
    ASSERT_TRUE(waitFor([&] { return pref.currentView() == pref.paneView(3); }, 5000));
    // The window is 590 wide, and its height is the pane's 372 plus whatever pref.chrome() adds
    // around the content.
    EXPECT_EQ(pref.geometry().size(), QSize(590, 372 + pref.chrome()));
}

// Covers the always-on-top box and the checkontop modes. Mode 1 lowers the player to the normal
// level, and mode 2 raises it again only if the box is on.
TEST_F(AppWindowsTest, AlwaysOnTopFollowsTheBoxAndIsLoweredAroundPanels) {
    StartedApp started(folder);
    AppWindows& windows = *started.app->windows;
    QWidget& player = *started.app->window;
    player.show();
    // Waiting for exposure means the level is applied to a real native window, which is where
    // onTop reads the flags from.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&player));
    EXPECT_EQ(windows.playerLevel(), WindowLevel::Normal);
    // The click runs through the preference window's own handler, not a direct call, so the box's
    // wiring is covered too.
    windows.prefWindow->findChild<QCheckBox*>("checkAlwaysontop")->click();
    EXPECT_EQ(windows.playerLevel(), WindowLevel::Status);
    EXPECT_TRUE(onTop(player));
    windows.checkontop(1);
    EXPECT_EQ(windows.playerLevel(), WindowLevel::Normal);
    EXPECT_FALSE(onTop(player));
    windows.checkontop(2);
    EXPECT_TRUE(onTop(player));
    // In Qt, changing the window flags of a shown widget hides it. This line checks that the
    // window is still visible after a level change.
    EXPECT_TRUE(player.isVisible()) << "changing the level keeps the window shown";
    windows.prefWindow->findChild<QCheckBox*>("checkAlwaysontop")->click();
    EXPECT_FALSE(onTop(player));
    // With the box now off, mode 2 has nothing to restore, so the level stays normal.
    windows.checkontop(2);
    EXPECT_EQ(windows.playerLevel(), WindowLevel::Normal);
}

// The icon-size slider drives three things together: the row height, the width of the image column
// and its position.
TEST_F(AppWindowsTest, IconSizeSetsRowHeightAndTheImageColumnInFront) {
    StartedApp started(folder);
    PlaylistTable& table = *started.app->table;
    QSlider* icons = started.app->windows->prefWindow->findChild<QSlider*>("iconSizeControl");
    // The text height of the table's font is the baseline that every row height below is measured
    // against.
    const int line = QFontMetrics(table.font()).height();
    const int image = table.columnOf("tbcolImage");
    // The sizes go 20, then down to 10, then up to 32, so both shrinking and growing are checked.
    for (int size : {20, 10, 32}) {
        SCOPED_TRACE(size);
        icons->setValue(size);
        EXPECT_EQ(table.verticalHeader()->defaultSectionSize(), playlistRowHeight(size, line));
        EXPECT_FALSE(table.isColumnHidden(image));
        EXPECT_EQ(table.columnWidth(image), size);
        // The image column keeps its logical index but is moved to visual position 0, in front of
        // every other column.
        EXPECT_EQ(table.horizontalHeader()->visualIndex(image), 0);
    }
    // Size 0 hides the column, and the row height falls back to the text height plus one. With a
    // 16 px line, for example, rows are 17 px high.
    icons->setValue(0);
    EXPECT_TRUE(table.isColumnHidden(image));
    EXPECT_EQ(table.verticalHeader()->defaultSectionSize(), line + 1);
}

// Left alone, the program draws nothing in the table at its ticks, and the row images are made
// once, not at every paint: an idle program of a whole day grows by nothing. A play moves the
// mark, and the table shows it.
TEST_F(AppWindowsTest, TheIdleTickDrawsNothingInTheTableAndRowImagesAreMadeOnce) {
    StartedApp started(folder);
    TarnoluxApp& app = *started.app;
    // Three modules of different formats give rows 0 to 2. Rows 0 and 2 are compared below, and
    // row 1 is the one that gets played.
    for (const char* module : {"mod/fairli.mod", "xm/stereo.xm", "s3m/stereo.s3m"})
        app.player.addeintragtotable(testsupport::testdata(std::string("modules/") + module), -1, "");
    PlaylistTable& table = *app.table;
    // The 16 px icon size is what first.width() is checked against further down.
    table.setIconSize(16);
    app.reloadTable();
    app.windows->playlistWindow->show();
    // The table must actually be on screen for paint events to happen at all; otherwise a count of
    // zero would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.windows->playlistWindow));
    // Counts paint events on the viewport and returns false, so the events still reach the table
    // and are drawn as usual.
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } count;
    table.viewport()->installEventFilter(&count);
    // Each tick is followed by a 60 ms wait whose condition is never true. That runs the event
    // loop, so any repaint the tick queued actually arrives and is counted.
    const auto ticks = [&](int n) {
        for (int i = 0; i < n; ++i) {
            app.tick();
            waitFor([] { return false; }, 60);
        }
    };
    // The first two ticks flush whatever start-up left to draw; the counter is cleared only after
    // them.
    ticks(2); // what start-up left to draw
    count.paints = 0;
    ticks(4);
    EXPECT_EQ(count.paints, 0);

    PlaylistTableModel& model = *table.playlistModel();
    const QModelIndex image = model.index(0, table.columnOf("tbcolImage"));
    // Repeated requests for the same cell return the same pixmap cacheKey, which shows the image
    // is kept rather than rebuilt on each request.
    const QPixmap first = model.data(image, Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(first.width(), 16);
    EXPECT_EQ(model.data(image, Qt::DecorationRole).value<QPixmap>().cacheKey(), first.cacheKey());
    // Row 2 shares row 0's pixmap, because neither row is the current one.
    EXPECT_EQ(model.data(model.index(2, image.column()), Qt::DecorationRole).value<QPixmap>().cacheKey(),
              first.cacheKey());

    // Playing row 1 must change what the table shows. One tick is enough to repaint it, mark the
    // row "current" and give it a different image.
    app.selectRow(1);
    app.transport.play();
    ASSERT_TRUE(app.player.isactivemodFile());
    ticks(1);
    EXPECT_GT(count.paints, 0);
    EXPECT_EQ(model.data(model.index(1, image.column()), PlaylistTableModel::RowImageRole).toString(), "current");
    EXPECT_NE(model.data(model.index(1, image.column()), Qt::DecorationRole).value<QPixmap>().cacheKey(),
              first.cacheKey());
    table.viewport()->removeEventFilter(&count);
    app.transport.stop();
}

TEST_F(AppWindowsTest, TransparencyTexturedLookStatusBarAndFonts) {
    StartedApp started(folder);
    AppWindows& windows = *started.app->windows;
    ASSERT_TRUE(started.app->settings.CheckBrushed) << "a first start is textured";
    // The textured look gives the window brush a gradient. Unticking the box clears it on both the
    // player window and the playlist window.
    EXPECT_NE(started.app->window->palette().window().gradient(), nullptr);
    windows.prefWindow->findChild<QCheckBox*>("checkBrushed")->click();
    EXPECT_EQ(started.app->window->palette().window().gradient(), nullptr);
    EXPECT_EQ(windows.playlistWindow->palette().window().gradient(), nullptr);
    EXPECT_FALSE(started.app->transport.view.texturedWindow) << "kept at quit";

    // The slider works in percent, so 60 becomes an opacity of 0.6.
    windows.prefWindow->findChild<QSlider*>("transcontrol")->setValue(60);
    EXPECT_DOUBLE_EQ(started.app->window->windowOpacity(), 0.6);

    ASSERT_NE(windows.statusLine, nullptr);
    // The status line belongs to the playlist window, not to the player window.
    EXPECT_EQ(windows.statusLine->parentWidget()->window(), windows.playlistWindow);
    EXPECT_EQ(windows.statusLine->height(), 22);
    windows.playlistWindow->show();
    EXPECT_TRUE(windows.statusLine->isVisible());
    // The menu action toggles the status line, so two triggers bring it back.
    windows.menuStatusbar->trigger();
    EXPECT_FALSE(windows.statusLine->isVisible());
    windows.menuStatusbar->trigger();
    EXPECT_TRUE(windows.statusLine->isVisible());

    QFont big = started.app->table->font();
    big.setPixelSize(40);
    int asked = 0;
    // chooseFont is replaced so that no dialog opens. It records the tag it was asked with and
    // returns the 40 px font; the checks show that tag 2 is the table's font and tag 1 the status
    // text's.
    windows.chooseFont = [&](const QFont&, int tag) -> std::optional<QFont> {
        asked = tag;
        return big;
    };
    windows.setFontStatusText(2);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(started.app->table->font().pixelSize(), 40);
    // The row height follows the new font with the same text-height-plus-one rule seen when the
    // image column is hidden.
    EXPECT_EQ(started.app->table->verticalHeader()->defaultSectionSize(), QFontMetrics(big).height() + 1);
    windows.setFontStatusText(1);
    EXPECT_EQ(started.app->window->textplay->font().pixelSize(), 40);
    // An empty optional is how a cancelled font choice is reported, and the status text keeps its
    // 40 px.
    windows.chooseFont = [](const QFont&, int) { return std::optional<QFont>(); };
    windows.setFontStatusText(1); // cancelled: nothing changes
    EXPECT_EQ(started.app->window->textplay->font().pixelSize(), 40);
}

TEST_F(AppWindowsTest, StatusFontAndDockedFlagAreKeptAcrossARestart) {
    {
        StartedApp started(folder);
        AppWindows& windows = *started.app->windows;
        QFont font = started.app->window->textplay->font();
        font.setPixelSize(31);
        // The lambda captures the font by value, so it does not depend on the local variable
        // outliving the call.
        windows.chooseFont = [font](const QFont&, int) { return std::optional<QFont>(font); };
        windows.setFontStatusText(1);
        windows.dock->setDocked(true);
        // This trigger hides the status bar. The second start shows that state through the menu
        // item being unchecked.
        windows.menuStatusbar->trigger();
    }
    StartedApp again(folder);
    EXPECT_EQ(again.app->window->textplay->font().pixelSize(), 31);
    EXPECT_TRUE(again.app->windows->dock->docked());
    EXPECT_FALSE(again.app->windows->menuStatusbar->isChecked());
}

TEST_F(AppWindowsTest, HistoryAsSheetRetitlesThePlayerWindowWhileItRuns) {
    StartedApp started(folder);
    AppWindows& windows = *started.app->windows;
    QWidget& player = *started.app->window;
    player.show();
    // Always-on-top is switched on and applied first, so the player starts at the status level.
    // The test then checks that the level drops while the history sheet is shown and comes back
    // afterwards.
    started.app->settings.SetAlwaysonTop = true;
    windows.checkontop(2);
    // With window mode on, the history opens as a window-modal sheet on the player window.
    ASSERT_TRUE(started.app->settings.CheckWindowMode);
    QString titleWhileShown;
    bool modal = false;
    // Starting at Status means the later check for Normal also fails if the slot never ran.
    WindowLevel levelWhileShown = WindowLevel::Status;
    // showHistory only returns when the sheet ends. So everything that must be seen while it is up
    // is read inside the historyShown handler, which then closes the sheet to let the call return.
    QObject::connect(&windows, &AppWindows::historyShown, [&] {
        titleWhileShown = player.windowTitle();
        modal =
            windows.historyWindow->isVisible() && windows.historyWindow->windowModality() == Qt::WindowModal;
        levelWhileShown = windows.playerLevel();
        windows.closeHistory();
    });
    windows.showHistory(); // returns when the sheet ends
    EXPECT_EQ(titleWhileShown, "History");
    EXPECT_TRUE(modal);
    EXPECT_EQ(levelWhileShown, WindowLevel::Normal);
    EXPECT_EQ(player.windowTitle(), "Tarnolux");
    EXPECT_FALSE(windows.historyWindow->isVisible());
    EXPECT_EQ(windows.playerLevel(), WindowLevel::Status);
    // The history text was filled in, not just shown empty.
    EXPECT_FALSE(windows.historyText->toPlainText().isEmpty());

    // With window mode off, the history is a window of its own: showHistory returns while it is
    // still open, and the player's title is left alone.
    started.app->settings.CheckWindowMode = false; // a window of its own
    windows.showHistory();
    EXPECT_TRUE(windows.historyWindow->isVisible());
    EXPECT_EQ(player.windowTitle(), "Tarnolux");
    windows.closeHistory();
    EXPECT_FALSE(windows.historyWindow->isVisible());
}

TEST_F(AppWindowsTest, AboutAndLicenseTexts) {
    StartedApp started(folder);
    AppWindows& windows = *started.app->windows;
    windows.openAbout();
    EXPECT_TRUE(windows.aboutWindow->isVisible());
    EXPECT_TRUE(windows.aboutName->text().startsWith("Tarnolux "));
    const QString about = windows.aboutText->toPlainText();
    EXPECT_FALSE(about.isEmpty());
    // The licence replaces the about text in the same text browser rather than opening another
    // window.
    windows.showLicense();
    EXPECT_NE(windows.aboutText->toPlainText(), about);
    EXPECT_TRUE(windows.aboutText->toPlainText().contains("Licence"));
}

TEST_F(AppWindowsTest, FolderPaneChoosesTheMusicFolderThroughTheController) {
    StartedApp started(folder);
    AppWindows& windows = *started.app->windows;
    modplayer& player = started.app->player;
    auto* box = windows.prefWindow->findChild<QCheckBox*>("checkusemusic");
    auto* field = windows.prefWindow->findChild<QLineEdit*>("textMusicPlace");
    // The precondition is that no music folder is set yet, so turning the box on has to ask for
    // one.
    ASSERT_TRUE(player.musicFolder.empty());
    int asked = 0;
    std::optional<std::string> answer;
    // Replaces the folder dialog. It counts each request and hands back whatever `answer` holds at
    // that moment, which is empty for the first click.
    player.chooseFolder = [&](const std::string&) {
        ++asked;
        return answer;
    };
    // Turning the box on without a folder asks for one; cancelled, the box goes off again.
    box->click();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(started.app->settings.SetUseMusicPlace);

    // A folder chosen and the move agreed to: the box is on and the field shows the folder.
    const std::string music = folder.file("music");
    std::filesystem::create_directories(music);
    answer = music;
    // The zero-delay timer fires from inside the question box's own modal loop. It clicks the
    // button whose text is the localised "movetracksok" string.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* question = qobject_cast<QMessageBox*>(w); question && question->isVisible())
                for (QAbstractButton* b : question->buttons())
                    if (b->text().toStdString() == localizedString("movetracksok")) b->click();
    });
    windows.prefWindow->findChild<QPushButton*>("selectMusicPlace")->click();
    // The select button asks for a folder again even though the earlier request was cancelled.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(player.musicFolder, music);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(field->text().toStdString(), music);
    EXPECT_EQ(started.app->settings.TextMusicPlace, music);
}

// Answers the next question box with the button of that localised text.
void answerQuestion(const char* key) {
    QTimer::singleShot(0, [key] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* question = qobject_cast<QMessageBox*>(w); question && question->isVisible())
                for (QAbstractButton* b : question->buttons())
                    if (b->text().toStdString() == localizedString(key)) return b->click();
        // Nothing matched yet, so the check is queued again for the next turn of the loop.
        answerQuestion(key);
    });
}

// The progress of the move is written left-aligned; the program's own line comes back centred.
TEST_F(AppWindowsTest, AfterTheMoveIntoTheMusicFolderTheVersionLineIsCentredAgain) {
    StartedApp started(folder);
    TarnoluxApp& app = *started.app;
    const std::string music = folder.file("music");
    std::filesystem::create_directories(music);
    // The module is copied into old/ first, so the move works on a copy and the test data stays
    // where it is.
    folder.write("old/ponylips.mod", testsupport::readAll(testsupport::testdata("modules/mod/ponylips.mod")));
    app.player.addeintragtotable(folder.file("old/ponylips.mod"), -1, "");
    app.player.chooseFolder = [&](const std::string&) { return std::optional<std::string>(music); };
    // Armed before the click, because the question opens and runs its modal loop inside click()
    // itself.
    answerQuestion("movetracksok");
    app.windows->prefWindow->findChild<QPushButton*>("selectMusicPlace")->click();
    ASSERT_TRUE(std::filesystem::is_regular_file(music + "/ponylips.mod"));
    QLabel* line = app.window->textplay;
    // Waits up to ten seconds, since the move's progress lines are written to the status line
    // before the program's own line comes back.
    ASSERT_TRUE(appsupport::waitFor([&] { return line->text().toStdString() == versionStatusText(); }, 10000))
        << line->text().toStdString();
    EXPECT_EQ(line->alignment(), Qt::AlignCenter);
}

// Choosing a music folder in the Folder pane with tracks in the library and in a playlist: after
// the move every file is in the new folder and every record points there, in memory, in the
// table and in the store; declining the move leaves everything where it was and the option off.
TEST_F(AppWindowsTest, FolderPaneMovesTheLibrarysFilesIntoTheChosenFolder) {
    StartedApp started(folder);
    TarnoluxApp& app = *started.app;
    // The drawer has to exist before addPlaylist can create "Party".
    addPlaylistDrawer(app);
    modplayer& player = app.player;
    const std::string old = folder.file("old"), music = folder.file("music");
    std::filesystem::create_directories(music);
    for (const char* name : {"mod/ponylips.mod", "xm/stereo.xm", "it/stereo.it"}) {
        const std::string file = std::filesystem::path(name).filename().string();
        folder.write("old/" + file,
                     testsupport::readAll(testsupport::testdata(std::string("modules/") + name)));
        player.addeintragtotable(old + "/" + file, -1, "");
    }
    // Creating "Party" makes it the active list, as the assertion below confirms. stereo.xm then
    // sits both in the library and in Party, so both lists have to be rewritten by the move.
    app.drawer.addPlaylist("Party", false);
    player.addeintragtotable(old + "/stereo.xm", -1, "");
    app.reloadTable();
    ASSERT_EQ(player.active_playlist, "Party");
    auto* choose = app.windows->prefWindow->findChild<QPushButton*>("selectMusicPlace");
    auto* box = app.windows->prefWindow->findChild<QCheckBox*>("checkusemusic");
    auto* field = app.windows->prefWindow->findChild<QLineEdit*>("textMusicPlace");
    player.chooseFolder = [&](const std::string&) { return std::optional<std::string>(music); };

    // Declined: nothing moves and the option is off.
    answerQuestion("movetracksabort");
    choose->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(std::filesystem::exists(old + "/ponylips.mod"));
    // `record` is the active list, Party, and its tbcol3 still holds the old folder.
    EXPECT_EQ(player.record.at(0).tbcol3, old);

    // The playlist's track plays while its file moves.
    app.selectRow(0);
    app.transport.play();
    ASSERT_TRUE(player.isactivemodFile());
    answerQuestion("movetracksok");
    choose->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(field->text().toStdString(), music);
    for (const char* name : {"ponylips.mod", "stereo.xm", "stereo.it"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::filesystem::is_regular_file(music + "/" + name));
        EXPECT_FALSE(std::filesystem::exists(old + "/" + name));
    }
    ASSERT_EQ(player.main_record.size(), 3u);
    for (const auto& r : player.main_record) EXPECT_EQ(r.tbcol3, music) << r.tbcol1;
    ASSERT_EQ(player.record.size(), 1u);
    EXPECT_EQ(player.record[0].tbcol3, music);
    EXPECT_EQ(app.table->playlistModel()->rowCount(), 1);
    // loadPlaylist reads the stored lists back, so this checks the store and not only the lists in
    // memory.
    for (const char* list : {"Main Library", "Party"})
        for (const auto& r : loadPlaylist(app.defaults, list)) EXPECT_EQ(r.tbcol3, music) << list << r.tbcol1;
    EXPECT_EQ(app.window->textplay->text().toStdString(), localizedString("moveImportFileFinished"));
    // The folder is also written under TextMusicPlace in the user defaults at the standard path.
    EXPECT_EQ(mac::UserDefaults(mac::UserDefaults::standardPath()).stringForKey("TextMusicPlace"), music);
    // It is still the playing record, and its end counts for it.
    EXPECT_TRUE(player.isPlayingRecord(player.record[0]));
    // Stopping and ticking ends the play. The library's stereo.xm entry then gets "1" in tbcol4
    // and a value in tbcol6, which shows the end was counted against the moved record.
    player.stopmodFile();
    app.tick();
    EXPECT_EQ(player.main_record[1].tbcol1, "stereo.xm");
    EXPECT_EQ(player.main_record[1].tbcol4, "1");
    EXPECT_TRUE(player.main_record[1].tbcol6.has_value());
    app.transport.stop();

    // A track added now is copied into the music folder; the moved ones play from there.
    app.drawer.loadPlaylistWithName("Main Library");
    player.addeintragtotable(testsupport::testdata("modules/mod/TDZ3.MOD"), -1, "");
    EXPECT_EQ(player.record.back().tbcol3, music);
    EXPECT_TRUE(std::filesystem::is_regular_file(music + "/TDZ3.MOD"));
    app.selectRow(0);
    app.transport.play();
    EXPECT_TRUE(player.isactivemodFile());
    EXPECT_EQ(app.transport.currentPlayingFolder, music);
}

TEST_F(AppWindowsTest, CloseWindowClosesTheKeyWindowOfTheList) {
    StartedApp started(folder);
    AppWindows& windows = *started.app->windows;
    const std::vector<QWidget*> order = windows.closeOrder();
    // The list holds eight windows. Index 5 is not checked, and index 6 is the export dialog found
    // by its object name.
    ASSERT_EQ(order.size(), 8u);
    EXPECT_EQ(order[0], static_cast<QWidget*>(started.app->information));
    EXPECT_EQ(order[1], windows.prefWindow);
    EXPECT_EQ(order[2], windows.playlistWindow);
    EXPECT_EQ(order[3], started.app->window.get());
    EXPECT_EQ(order[4], static_cast<QWidget*>(started.app->frequenzWindow));
    EXPECT_EQ(order[6], started.app->window->findChild<QDialog*>("exportHTMLWindow"));
    EXPECT_NE(order[6], nullptr);
    EXPECT_EQ(order[7], windows.historyWindow);

    started.app->window->show();
    windows.showPlaylist();
    windows.showPref();
    // Each of the two windows in turn is made the active one. myCloseWindow must return it and
    // hide it, and nothing else.
    for (QWidget* key :
         {static_cast<QWidget*>(windows.prefWindow), static_cast<QWidget*>(windows.playlistWindow)}) {
        key->activateWindow();
        ASSERT_TRUE(waitFor([&] { return key->isActiveWindow(); }, 2000));
        EXPECT_EQ(windows.myCloseWindow(), key);
        EXPECT_FALSE(key->isVisible());
    }
    EXPECT_TRUE(started.app->window->isVisible()) << "only the key window closes";
}

TEST_F(AppWindowsTest, PlaylistWindowHoldsTheTableAndItsToolbar) {
    StartedApp started(folder);
    AppWindows& windows = *started.app->windows;
    EXPECT_EQ(started.app->table->window(), windows.playlistWindow);
    QStringList items;
    for (QAction* a : windows.playlistToolbar->actions()) items << a->objectName();
    // The four actions are PlayMode, one action without an object name, Search and Drawer, in that
    // order.
    EXPECT_EQ(items, QStringList({"PlayMode", "", "Search", "Drawer"}));
    EXPECT_EQ(windows.playlistToolbar->objectName(), "PlaylistToolbar");
    EXPECT_EQ(started.app->window->menuplayaction->window(), windows.playlistWindow);
    // showPlaylist toggles the window: the first call shows it and the second hides it.
    windows.showPlaylist();
    EXPECT_TRUE(windows.playlistWindow->isVisible());
    windows.showPlaylist();
    EXPECT_FALSE(windows.playlistWindow->isVisible());

    // The drawer sits at the playlist window and the toolbar's item opens and closes it.
    addPlaylistDrawer(*started.app);
    windows.playlistWindow->show();
    QWidget* drawer = windows.playlistWindow->findChild<QWidget*>("playlistDrawer");
    ASSERT_NE(drawer, nullptr);
    ASSERT_TRUE(drawer->isVisible());
    // The toolbar's Drawer action and toggleDrawer both flip the drawer's visibility.
    windows.playlistToolbar->findChild<QAction*>("Drawer")->trigger();
    EXPECT_FALSE(drawer->isVisible());
    windows.toggleDrawer();
    EXPECT_TRUE(drawer->isVisible());

    // A right click on the table's header opens the columns menu.
    QHeaderView* header = started.app->table->horizontalHeader();
    // Emitting the header's signal directly runs the same handler that a right click on the header
    // would.
    emit header->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(started.app->table->columnsMenu()->isVisible());
    started.app->table->columnsMenu()->hide();
}

TEST_F(AppWindowsTest, TransportButtonsShowDrawnSymbolsNotFontCharacters) {
    StartedApp started(folder);
    TarnoluxApp& app = *started.app;
    // The ink of a button's icon: which pixels are drawn.
    const auto ink = [](QPushButton* button) {
        // Renders the icon at 16×16 and records, pixel by pixel, whether its alpha is above 128.
        // That gives 256 values per button.
        const QImage image = button->icon().pixmap(16, 16).toImage();
        std::vector<bool> drawn;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) drawn.push_back(qAlpha(image.pixel(x, y)) > 128);
        return drawn;
    };
    std::vector<std::vector<bool>> shapes;
    for (const char* name : {"buttonprev", "buttonplay", "buttonstop", "buttonnext"}) {
        SCOPED_TRACE(name);
        auto* button = app.window->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->text().isEmpty());
        EXPECT_FALSE(button->toolTip().isEmpty());
        const std::vector<bool> shape = ink(button);
        const auto count = std::count(shape.begin(), shape.end(), true);
        // Between 20 and 200 of the 256 pixels are drawn: the symbol is neither blank nor a filled
        // square.
        EXPECT_GT(count, 20);
        EXPECT_LT(count, 200);
        shapes.push_back(shape);
    }
    // Every pair of the four symbols must differ, so no two buttons show the same shape.
    for (size_t a = 0; a < shapes.size(); ++a)
        for (size_t b = a + 1; b < shapes.size(); ++b) EXPECT_NE(shapes[a], shapes[b]) << a << " " << b;

    // Playing, the play button shows the pause symbol.
    app.player.addeintragtotable(testsupport::testdata("modules/mod/ponylips.mod"), -1, "");
    app.transport.play();
    app.tick();
    ASSERT_TRUE(app.player.isactivemodFile());
    // While playing, the play button's shape differs from the play symbol. After stop and a tick
    // it matches it again.
    EXPECT_NE(ink(app.window->buttonplay), shapes[1]);
    EXPECT_EQ(app.window->buttonplay->toolTip(), "Pause");
    app.transport.stop();
    app.tick();
    EXPECT_EQ(ink(app.window->buttonplay), shapes[1]);
}

TEST_F(AppWindowsTest, PlaylistOpensDockedUnderThePlayerAndPreferencesInTheMiddle) {
    StartedApp started(folder);
    AppWindows& windows = *started.app->windows;
    QWidget& player = *started.app->window;
    player.move(200, 150);
    // showPlaylist toggles, so an already open playlist window is closed first to make the next
    // call open it.
    if (windows.playlistWindow->isVisible()) windows.showPlaylist(); // closes it
    ASSERT_TRUE(started.app->settings.SetCheckDockWindows);
    windows.showPlaylist();
    ASSERT_TRUE(windows.playlistWindow->isVisible());
    // Docked means the window's top left is the point the dock computes: below the player's bottom
    // edge and level with its left edge.
    EXPECT_EQ(windows.playlistWindow->geometry().topLeft(), windows.dock->dockedTopLeft());
    EXPECT_GT(windows.playlistWindow->geometry().top(), player.geometry().bottom());
    EXPECT_EQ(windows.playlistWindow->geometry().left(), player.geometry().left());
    EXPECT_TRUE(windows.dock->docked());
    // Docked, it follows the player window.
    player.move(260, 180);
    EXPECT_EQ(windows.playlistWindow->geometry().topLeft(), windows.dock->dockedTopLeft());

    windows.showPref();
    ASSERT_TRUE(windows.prefWindow->isVisible());
    const QPoint middle = player.screen()->availableGeometry().center();
    const QPoint centre = windows.prefWindow->frameGeometry().center();
    // The preference window's centre must be within 2 px, measured as the Manhattan distance, of
    // the centre of the player's screen.
    EXPECT_LE((centre - middle).manhattanLength(), 2) << centre.x() << "," << centre.y();
}

TEST_F(AppWindowsTest, OutputPaneHoldsTheOptionsOfEachSoundLibrary) {
    {
        StartedApp started(folder);
        TarnoluxApp& app = *started.app;
        TRWPrefWindow& pref = *app.windows->prefWindow;
        auto* list = pref.findChild<QListWidget*>("tableLibs");
        auto* stack = pref.findChild<QStackedWidget*>("musicLibView");
        ASSERT_NE(list, nullptr);
        ASSERT_NE(stack, nullptr);
        // Maps each library name shown in the list to the object names of the controls expected on
        // that library's page of the stack.
        const std::map<QString, std::vector<const char*>> controls = {
            {"Mikmod",
             {"mikmodCheck16bit", "mikmodCheckhighquality", "mikmodReverbcontrol", "mikmodSpeedControl"}},
            {"MilkyPlay", {"milkyplayPlaytype", "milkyplaySampleShift", "milkyplayScanSubSongs"}},
            {"BASSMOD", {"bassmodAmplify", "bassmodPanSep", "bassmodCheckhighquality"}},
            {"TFMX", {"tfmxCheckStereo", "tfmxCheckLooping"}}};
        for (int row = 0; row < list->count(); ++row) {
            const QString name = list->item(row)->text();
            SCOPED_TRACE(name.toStdString());
            list->setCurrentRow(row);
            // Every row must be one of the four known names, and the count is checked as well, so
            // no library is missing or extra.
            ASSERT_TRUE(controls.count(name));
            EXPECT_EQ(stack->currentWidget()->objectName(), name + "Options");
            for (const char* control : controls.at(name))
                EXPECT_NE(stack->currentWidget()->findChild<QWidget*>(control), nullptr) << control;
        }
        EXPECT_EQ(list->count(), 4);

        // Changing a control writes through to the player's settings at once, with no apply step.
        stack->findChild<QCheckBox*>("milkyplayScanSubSongs")->setChecked(false);
        EXPECT_FALSE(app.player.settings.milkyplayScanSubSongs);
        stack->findChild<QSlider*>("bassmodAmplify")->setValue(77);
        EXPECT_EQ(app.player.settings.bassmodAmplify, 77);
        // The amplify value is kept as text as well, here "77".
        EXPECT_EQ(app.player.bassmodAmplifyText, "77");
        stack->findChild<QSlider*>("mikmodReverbcontrol")->setValue(9);
        EXPECT_EQ(app.player.settings.mikmodReverbSetting, 9);
        // A play type sets the effect boxes as that tracker played them.
        auto* playType = stack->findChild<QComboBox*>("milkyplayPlaytype");
        playType->setCurrentIndex(3);
        // setCurrentIndex does not emit activated, since Qt emits that signal only for user
        // choices. It is therefore emitted by hand to reach the handler.
        emit playType->activated(3);
        EXPECT_EQ(app.player.settings.milkyplayPlaytype, 3);
        // Play type 3 ticks the E8x box and the matching setting; the other play types are not
        // checked here.
        EXPECT_TRUE(stack->findChild<QCheckBox*>("milkyplayE8xEffect")->isChecked());
        EXPECT_TRUE(app.player.settings.milkyplayE8xEffect);
    }
    // Kept across a restart, and shown so.
    StartedApp again(folder);
    EXPECT_FALSE(again.app->player.settings.milkyplayScanSubSongs);
    EXPECT_EQ(again.app->player.settings.bassmodAmplify, 77);
    auto* stack = again.app->windows->prefWindow->findChild<QStackedWidget*>("musicLibView");
    EXPECT_EQ(stack->findChild<QSlider*>("bassmodAmplify")->value(), 77);
    EXPECT_FALSE(stack->findChild<QCheckBox*>("milkyplayScanSubSongs")->isChecked());
}

TEST_F(AppWindowsTest, PreferencesOpenTheFirstTimeOnTheStoredPaneAtItsSize) {
    StartedApp started(folder);
    TRWPrefWindow& pref = *started.app->windows->prefWindow;
    // The start-up switch is allowed to finish first, as it would before a user opens the window.
    ASSERT_TRUE(waitFor([&] { return !pref.isSwitching(); }, 5000)); // the user opens it later
    started.app->windows->showPref();
    ASSERT_TRUE(pref.isVisible());
    // Waiting twice the resize animation time means the size read below is the final one and not a
    // step of the animation.
    waitFor([] { return false; }, 2 * TRWPrefWindow::animationResizeTime());
    EXPECT_EQ(pref.currentView(), pref.paneView(1));
    EXPECT_EQ(pref.windowTitle(), "General");
    // The general pane is 590×213, and the window adds chrome() to the height.
    EXPECT_EQ(pref.geometry().size(), QSize(590, 213 + pref.chrome()));
    EXPECT_EQ(pref.currentView()->size(), QSize(590, 213));
}

TEST_F(AppWindowsTest, BackEndsChosenFromTheMenuStickOrAreShownUnavailable) {
    StartedApp started(folder);
    TarnoluxApp& app = *started.app;
    MainWindow& window = *app.window;
    // The back-end items are the actions before the menu's first separator, and there must be four
    // of them.
    std::vector<QAction*> backEnds; // the menu's items above its separator
    for (QAction* a : window.findChild<QMenu*>("menuControl")->actions()) {
        if (a->isSeparator()) break;
        backEnds.push_back(a);
    }
    ASSERT_EQ(backEnds.size(), 4u);
    // Looks an item up by its text and gives nullptr when no item has that text.
    const auto item = [&](const QString& name) -> QAction* {
        for (QAction* a : backEnds)
            if (a->text() == name) return a;
        return nullptr;
    };
    ASSERT_NE(item("Mikmod"), nullptr);
    ASSERT_TRUE(app.player.checkautolib);
    // With the automatic choice on, the table order decides: the items cannot be chosen.
    EXPECT_TRUE(window.menuAutoLibChange->isChecked());
    // With the automatic choice on, every back-end item is disabled.
    for (QAction* a : backEnds) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();

    // The preference box and the menu item agree; without the automatic choice a chosen back end
    // plays the next track.
    app.windows->prefWindow->findChild<QCheckBox*>("checkAutoLib")->click();
    EXPECT_FALSE(app.player.checkautolib);
    EXPECT_FALSE(window.menuAutoLibChange->isChecked());
    ASSERT_TRUE(item("Mikmod")->isEnabled());
    item("Mikmod")->trigger();
    app.player.addeintragtotable(testsupport::testdata("modules/mod/ponylips.mod"), -1, "");
    app.reloadTable();
    app.selectRow(0);
    app.transport.play();
    // With the automatic choice off, the back end picked in the menu is the one that plays the
    // next track.
    EXPECT_EQ(app.player.activeLIB, MikModLib);
    EXPECT_TRUE(item("Mikmod")->isChecked());
    app.transport.stop();

    // Turned on again from the menu, the items are unavailable once more and the box follows.
    window.menuAutoLibChange->trigger();
    EXPECT_TRUE(app.player.checkautolib);
    EXPECT_TRUE(app.windows->prefWindow->findChild<QCheckBox*>("checkAutoLib")->isChecked());
    EXPECT_FALSE(item("Mikmod")->isEnabled());
}

// The menu bar is the player window's; its commands' keys act from the playlist window as well,
// and each press acts once whichever window has the focus.
TEST_F(AppWindowsTest, MenuKeysActOnceFromEitherWindow) {
    StartedApp started(folder);
    TarnoluxApp& app = *started.app;
    QMainWindow& playlist = *app.windows->playlistWindow;
    addPlaylistDrawer(app);
    std::map<std::string, int> asked;
    // The hooks count their calls instead of opening dialogs. Each returns nothing chosen, so the
    // commands end there.
    app.actions->askSearch = [&](const std::string&, bool&) {
        ++asked["find"];
        return std::optional<std::string>();
    };
    app.actions->chooseFiles = [&] {
        ++asked["add"];
        return std::vector<std::string>();
    };
    // With nothing to save, the save command reports through inform, and that call is what gets
    // counted.
    app.actions->inform = [&](const std::string&, const std::string&) { ++asked["save"]; }; // nothing to save
    app.window->show();
    playlist.show();
    // Each place pairs the window to activate with the widget inside it that takes the focus.
    const struct {
        const char* place;
        QWidget* top;
        QWidget* focus;
    } places[] = {
        {"the player window", app.window.get(), app.window.get()},
        {"the playlist window's table", &playlist, app.table},
        {"the playlist window's drawer", &playlist, playlist.findChild<QWidget*>("playlistDrawer")}};
    // Activates the window, waits until it is active, focuses the widget and sends the key to the
    // native window. It returns false if activation times out, so the assertion fails instead of
    // sending keys to the wrong window.
    const auto press = [](QWidget& top, QWidget& focus, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        top.activateWindow();
        if (!QTest::qWaitForWindowActive(&top)) return false;
        focus.setFocus();
        keysupport::pressKey(top.windowHandle(), key, modifiers);
        return true;
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.place);
        ASSERT_NE(p.focus, nullptr);
        asked.clear();
        for (const auto& [key, name] :
             {std::pair{Qt::Key_F, "find"}, {Qt::Key_O, "add"}, {Qt::Key_S, "save"}}) {
            ASSERT_TRUE(press(*p.top, *p.focus, key, Qt::ControlModifier));
            // Exactly one call per press catches both a key that does nothing and a key handled
            // twice.
            EXPECT_EQ(asked[name], 1) << name;
        }
        // The transport keys: the volume moves by one step for one press.
        app.transport.view.volume = 50;
        ASSERT_TRUE(press(*p.top, *p.focus, Qt::Key_Down, Qt::ControlModifier));
        EXPECT_EQ(app.transport.view.volume, 40);
        ASSERT_TRUE(press(*p.top, *p.focus, Qt::Key_Up, Qt::ControlModifier));
        EXPECT_EQ(app.transport.view.volume, 50);
    }
}

// A status text wider than the player window is cut short on the screen, not the window widened;
// the whole text stays in the line and its tool tip.
TEST_F(AppWindowsTest, ALongStatusLineKeepsThePlayerWindowsWidth) {
    StartedApp started(folder);
    MainWindow& window = *started.app->window;
    window.show();
    QApplication::processEvents();
    const int width = window.width();
    const std::string text = "Could not play \"" + std::string(60, 'x') +
                             ".mod\": the MilkyPlay library's playback process was ended from outside "
                             "(Killed) while playing it";
    // Both the status line and its tool tip are set, and showTransport pushes them to the widgets.
    started.app->transport.view.statusLine = started.app->transport.view.statusToolTip = text;
    window.showTransport();
    QApplication::processEvents();
    EXPECT_EQ(window.width(), width);
    // The minimum size hint must not exceed the current width, or the layout would force the
    // window wider.
    EXPECT_LE(window.minimumSizeHint().width(), width);
    EXPECT_EQ(window.textplay->text().toStdString(), text);
    EXPECT_TRUE(window.textplay->toolTip().contains("(Killed) while playing it"));
}

// Alerts stay within the screen with their button in reach, however much they have to say: the
// error box that gathers the errors of a list as they come, and an alert that waits for its OK.
TEST_F(AppWindowsTest, AlertsStayOnTheScreenWithTheirButton) {
    StartedApp started(folder);
    TarnoluxApp& app = *started.app;
    app.window->show();
    // Builds a long message with a 50-letter run of 'a' + i, so each of the ten errors, a to j, is
    // different.
    const auto error = [](int i) {
        return "Could not play \"" + std::string(50, char('a' + i)) +
               ".mod\": the MilkyPlay library's playback process was ended from outside (Killed) while "
               "playing it. The list goes on with the next track of the playlist.";
    };
    // The box's frame must fit in the screen's available area, and its first button must be
    // visible and inside the screen too.
    const auto onScreen = [](QMessageBox& box) {
        const QRect screen = box.screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(box.frameGeometry()))
            << box.frameGeometry().y() << "+" << box.frameGeometry().height() << " on " << screen.height();
        QAbstractButton* ok = box.buttons().value(0);
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(ok->isVisible());
        EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
    };
    // The player window low on the screen: the box opens over it and grows as errors come.
    const QRect screen = app.window->screen()->availableGeometry();
    // Puts the player window's bottom edge at the bottom of the available screen area.
    app.window->move(screen.left(), screen.bottom() - app.window->frameGeometry().height());
    // Ten errors shown one after another are gathered into a single box named errorReport.
    for (int i = 0; i < 10; ++i) {
        app.player.showError(error(i));
        QApplication::processEvents();
    }
    auto* box = app.window->findChild<QMessageBox*>("errorReport");
    ASSERT_NE(box, nullptr);
    QApplication::processEvents();
    onScreen(*box);
    EXPECT_TRUE(box->text().contains(QString::fromStdString(error(9))));
    // The texts scroll, the newest in view.
    auto* texts = box->findChild<QScrollArea*>();
    ASSERT_NE(texts, nullptr);
    // The texts overflow, so the scroll bar has a range, and the view sits at its end, where the
    // newest error is.
    EXPECT_GT(texts->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(texts->verticalScrollBar()->value(), texts->verticalScrollBar()->maximum());
    box->close();

    // Alerts that wait for their button: the player window's, and one that is no report box.
    std::string message;
    // All ten errors in one message make the alert far taller than its text alone would fit.
    for (int i = 0; i < 10; ++i) message += error(i) + "\n\n";
    const struct {
        const char* alert;
        std::function<void()> show;
    } alerts[] = {{"the player window's alert", [&] { app.window->alert("Errors", message); }},
                  {"a library command's alert", [&] { app.actions->inform("Saving", message); }}};
    for (const auto& a : alerts) {
        SCOPED_TRACE(a.alert);
        bool checked = false;
        // show blocks in the alert's modal loop, so the check runs from a zero-delay timer inside
        // that loop. processEvents lets the layout settle before measuring, and accept ends the
        // loop so show returns.
        QTimer::singleShot(0, [&] {
            auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!alert) return;
            QApplication::processEvents();
            onScreen(*alert);
            checked = true;
            alert->accept();
        });
        a.show();
        // checked is only true if the timer found a modal message box and measured it.
        EXPECT_TRUE(checked);
    }
}
