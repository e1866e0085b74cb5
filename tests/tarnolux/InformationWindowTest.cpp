// The information panel in the running application: the menu item, the fields of a real module,
// walking the shown list, following the table, the sub-songs of a TFMX pair, the address link,
// the sheet on the main window and the records it cannot show.

#include "AppSupport.h"
#include "AppWindows.h"
#include "InformationWindow.h"
#include "MainWindow.h"
#include "PlaylistTable.h"
#include "QtWait.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QUrl>

#include <filesystem>

using namespace tarnolux;
using testsupport::TempFolder;
using testsupport::testdata;
namespace fs = std::filesystem;

namespace {

class InformationWindowTest : public ::testing::Test {
  protected:
    // Members are built in declaration order: folder comes before started, which takes it, and app
    // and info refer into started, so they must follow it.
    InformationWindowTest() : started(folder), app(*started.app), info(*app.information) {
        // beep and openUrl are replaced, so the tests count beeps and record addresses instead of
        // sounding anything or opening a browser.
        info.beep = [this] { ++beeps; };
        info.openUrl = [this](const QUrl& url) {
            opened.push_back(url.toString().toStdString());
            return true;
        };
        // With this off, the panel opens as a separate non-modal window kept on top; the sheet
        // test turns it on.
        app.settings.CheckWindowMode = false;
        ::setenv("TARNOLUX_RESOURCES", TARNOLUX_RESOURCES_DIR, 1); // the format addresses
    }

    // Adds the files to the shown playlist in this order.
    void add(const std::vector<std::string>& paths) {
        // Each path is added with -1 and an empty string, and the table is reloaded once at the
        // end. The assertions check that the shown rows follow the given order, because the tests
        // select rows by index.
        for (const std::string& path : paths) app.player.addeintragtotable(path, -1, "");
        app.reloadTable();
        ASSERT_EQ(app.player.shownRecords().size(), paths.size());
        for (size_t i = 0; i < paths.size(); ++i)
            ASSERT_EQ(app.player.shownRecords()[i].fullPath(), paths[i]);
    }

    // Widgets are found by object name, so renaming one in the window breaks these lookups.
    QString text(const char* name) const { return info.findChild<QLabel*>(name)->text(); }
    QPushButton* button(const char* name) const { return info.findChild<QPushButton*>(name); }
    QTableWidget* table(const char* name) const { return info.findChild<QTableWidget*>(name); }
    // Triggers the showInformation action directly, as choosing the menu item would.
    void menu() { app.window->findChild<QAction*>("showInformation")->trigger(); }

    TempFolder folder;
    appsupport::StartedApp started;
    TarnoluxApp& app;
    InformationWindow& info;
    int beeps = 0;
    std::vector<std::string> opened;
};

TEST_F(InformationWindowTest, MenuShowsTheSelectedModuleAndTheButtonsWalkTheList) {
    const std::string mod = testdata("modules/mod/fairli.mod");
    const std::string xm = testdata("modules/xm/stereo.xm");
    const std::string it = testdata("modules/it/stereo.it");
    add({mod, xm, it});
    // The menu opens the panel on the selected row.
    app.selectRow(0);
    menu();
    ASSERT_TRUE(info.isVisible());
    EXPECT_EQ(info.windowModality(), Qt::NonModal);
    EXPECT_TRUE(info.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(text("infoSongname"), "fairlight");
    EXPECT_EQ(info.windowTitle(), "fairlight (fairli.mod)");
    // In window mode the main window keeps its own title.
    EXPECT_EQ(app.window->windowTitle(), "Tarnolux");
    EXPECT_EQ(text("infoTime"), "0:45");
    EXPECT_EQ(text("infoBpm"), "125");
    EXPECT_EQ(text("infoInstrument"), "31");
    EXPECT_EQ(text("infoLabelIns"), "Samples:"); // a MOD has samples only
    EXPECT_EQ(text("infoFilesize").toStdString(), infoFileSizeText(int64_t(fs::file_size(mod))));
    EXPECT_EQ(text("infoModtyp").toStdString(), app.player.modInfoReader.loadModTypFromFile(mod));
    EXPECT_FALSE(text("infoDate").isEmpty());
    EXPECT_TRUE(text("infoDate2").isEmpty()); // never played
    // imageName records which icon the panel chose: "file" for this MOD, and tfmx.icns for the
    // TFMX pair below.
    EXPECT_EQ(info.findChild<QLabel*>("infoimage")->property("imageName").toString(), "file");
    EXPECT_FALSE(info.findChild<QLabel*>("infoimage")->pixmap().isNull());
    EXPECT_EQ(table("tablesamples")->rowCount(), int(info.panel().samples_record.size()));
    ASSERT_GT(table("tablesamples")->rowCount(), 0);
    // Loading selects the first row of the samples table.
    EXPECT_EQ(table("tablesamples")->currentRow(), 0);
    EXPECT_FALSE(info.findChild<QPlainTextEdit*>("tableComment")->toPlainText().isEmpty());
    EXPECT_FALSE(button("infoButtonPrev")->isEnabled());
    EXPECT_TRUE(button("infoButtonNext")->isEnabled());

    button("infoButtonNext")->click();
    EXPECT_EQ(info.windowTitle(), info.findChild<QLabel*>("infoSongname")->text() + " (stereo.xm)");
    EXPECT_EQ(text("infoLabelIns"), "Instruments:");
    EXPECT_EQ(text("infoInstrument").toInt(), int(info.panel().instruments_record.size()));
    EXPECT_TRUE(button("infoButtonPrev")->isEnabled());
    EXPECT_TRUE(button("infoButtonNext")->isEnabled());
    button("infoButtonNext")->click();
    EXPECT_TRUE(info.windowTitle().endsWith("(stereo.it)"));
    EXPECT_FALSE(button("infoButtonNext")->isEnabled());
    button("infoButtonPrev")->click();
    button("infoButtonPrev")->click();
    EXPECT_EQ(text("infoSongname"), "fairlight");
    EXPECT_FALSE(button("infoButtonPrev")->isEnabled());

    // While open it follows the table; a click that selects nothing new reads nothing again.
    app.selectRow(2);
    EXPECT_TRUE(info.windowTitle().endsWith("(stereo.it)"));
    // Selecting a row while the panel is open moves currentInfoIndex to that row.
    EXPECT_EQ(info.panel().currentInfoIndex, 2);

    // Starting a track empties the lists; the open panel reads them again afterwards.
    info.clearInformationLists();
    EXPECT_EQ(table("tablesamples")->rowCount(), 0);
    // The lists are refilled from a queued event, so the table stays empty until events are
    // processed.
    QApplication::processEvents();
    EXPECT_GT(table("tablesamples")->rowCount(), 0);
    EXPECT_EQ(beeps, 0);

    // Closed, it no longer follows; reopened, it keeps its place and size.
    info.move(info.pos() + QPoint(40, 30));
    info.resize(610, 640);
    const QRect place = info.geometry();
    button("closeInformation")->click();
    EXPECT_FALSE(info.isVisible());
    app.selectRow(0);
    // While hidden, the panel ignores the selection and keeps index 2.
    EXPECT_EQ(info.panel().currentInfoIndex, 2);
    menu();
    EXPECT_EQ(info.geometry().size(), place.size());
    EXPECT_EQ(info.geometry().topLeft(), place.topLeft());
    // Reopening through the menu reads the newly selected row 0.
    EXPECT_EQ(text("infoSongname"), "fairlight");
}

// The tracks are selected in the playlist window: Ctrl+I there shows them as it does from the
// player window, whose menu holds the command.
TEST_F(InformationWindowTest, CtrlIShowsTheSelectedTrackFromEitherWindow) {
    add({testdata("modules/mod/fairli.mod"), testdata("modules/xm/stereo.xm")});
    QMainWindow& playlist = *app.windows->playlistWindow;
    const struct {
        const char* window;
        QWidget* top;
        QWidget* focus;
        int row;
        const char* shown;
    } cases[] = {
        {"the playlist window's table", &playlist, app.table, 1, "(stereo.xm)"},
        {"the playlist window's search field", &playlist, app.window->searchField, 0, "(fairli.mod)"},
        {"the player window", app.window.get(), app.window.get(), 1, "(stereo.xm)"}};
    // Each case hides the panel, shows both windows, selects a row and focuses the given widget
    // before sending Ctrl+I, so the shortcut must reach the command from each of the three places.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        info.hide();
        app.window->show();
        playlist.show();
        app.selectRow(c.row);
        c.top->activateWindow();
        // The keys are sent only after the window is active; ASSERT ends the test if it never
        // becomes active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(c.top));
        c.focus->setFocus();
        // Control is sent as its own press and release around the click, and also as the click's
        // modifier.
        QTest::keyPress(c.focus, Qt::Key_Control);
        QTest::keyClick(c.focus, Qt::Key_I, Qt::ControlModifier);
        QTest::keyRelease(c.focus, Qt::Key_Control);
        // The panel may appear only after the key event has been handled, so the test polls for up
        // to 5000 ms.
        ASSERT_TRUE(appsupport::waitFor([&] { return info.isVisible(); }, 5000));
        EXPECT_TRUE(info.windowTitle().endsWith(c.shown)) << info.windowTitle().toStdString();
    }
    EXPECT_EQ(beeps, 0);
}

// The songs' lengths are not waited for: each follows in its row as it is found, as a replay of its
// own measures it.
TEST_F(InformationWindowTest, TfmxPairShowsItsSubSongsInTheSecondTab) {
    const std::string song = testdata("tfmx/mdat.Turrican2_world_1");
    add({song});
    auto tfmx = mac::KVTFMX::init();
    ASSERT_TRUE(tfmx);
    // The song count comes from a separate reader. At least two songs are needed, so the table
    // shows more than one row.
    const int songs = tfmx->readInformationAtPath(song).SongsCount;
    ASSERT_GE(songs, 2);
    app.selectRow(0);
    menu();
    EXPECT_EQ(text("infoSongname"), "mdat.Turrican2_world_1");
    EXPECT_EQ(info.findChild<QLabel*>("infoimage")->property("imageName").toString(), "tfmx.icns");
    EXPECT_FALSE(info.findChild<QLabel*>("infoimage")->pixmap().isNull());
    EXPECT_TRUE(text("infoBpm").isEmpty());
    EXPECT_EQ(text("infoSubSongNum"), QString::number(songs));
    auto* tabs = info.findChild<QTabWidget*>("infoTabView");
    EXPECT_EQ(tabs->tabText(1), QString("Sub-Songs ( %1 )").arg(songs));
    QTableWidget* rows = table("infoSubSongTable");
    ASSERT_EQ(rows->rowCount(), songs);
    EXPECT_EQ(tabs->widget(1), rows);
    for (int i = 0; i < songs; ++i) {
        const InfoSubSongRow& row = info.panel().infoSubSongRecord[size_t(i)];
        // Song numbers are right-aligned to a width of 2, so song 1 shows as " 1".
        EXPECT_EQ(rows->item(i, 0)->text(), QString("%1").arg(i + 1, 2));
        EXPECT_EQ(rows->item(i, 2)->text(), QString::number(row.Start));
        EXPECT_EQ(rows->item(i, 3)->text(), QString::number(row.End));
        EXPECT_EQ(rows->item(i, 4)->text(), "0") << "shown before its length is found";
    }
    EXPECT_EQ(rows->currentRow(), 0);

    // A separate replay measures each song, and its positions value is what column 4 must come to
    // show.
    const std::unique_ptr<mac::TfmxReplay> measurer = mac::makeTfmxReplay();
    std::string error;
    ASSERT_TRUE(measurer->load(song, error)) << error;
    for (int i = 0; i < songs; ++i) {
        // measure counts sub-songs from 1, so row i is song i + 1.
        const int seconds = measurer->measure(i + 1, {})->positions;
        SCOPED_TRACE(i + 1);
        // Up to 60 s per row: the panel fills in the lengths while the test waits, and a row that
        // never shows the measured value fails after the timeout.
        EXPECT_TRUE(
            qtwait::waitUntil([&] { return rows->item(i, 4)->text() == QString::number(seconds); }, 60000))
            << rows->item(i, 4)->text().toStdString() << " for " << seconds;
        // Once the length is known, the End column shows one less than the measured value, but
        // never less than 0.
        EXPECT_EQ(rows->item(i, 3)->text(), QString::number(std::max(0, seconds - 1)));
    }
}

TEST_F(InformationWindowTest, NothingSelectedOrAFileGoneBeepsAndKeepsThePanel) {
    // With nothing selected, the menu beeps and opens nothing.
    menu();
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(info.isVisible());

    const std::string gone =
        folder.write("gone.mod", testsupport::readAll(testdata("modules/mod/ponylips.mod")));
    const std::string mod = testdata("modules/mod/fairli.mod");
    const std::string xm = testdata("modules/xm/stereo.xm");
    add({gone, mod, xm});
    // The file is removed after it has been listed, so its record stays while its file is gone.
    fs::remove(gone);

    // The panel opens empty on a record whose file is gone.
    app.selectRow(0);
    menu();
    // Opening on the missing file beeps but still shows the panel, with empty fields.
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(info.isVisible());
    EXPECT_TRUE(text("infoSongname").isEmpty());
    EXPECT_FALSE(button("infoButtonPrev")->isEnabled());
    EXPECT_TRUE(button("infoButtonNext")->isEnabled());

    button("infoButtonNext")->click();
    EXPECT_EQ(text("infoSongname"), "fairlight");
    // Back onto the missing file: a beep, the fields stay, the buttons are those of its row.
    button("infoButtonPrev")->click();
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(text("infoSongname"), "fairlight");
    EXPECT_FALSE(button("infoButtonPrev")->isEnabled());
    // Walking on from there passes it.
    button("infoButtonNext")->click();
    // Two clicks on Next from row 0 reach row 2, the XM file.
    button("infoButtonNext")->click();
    EXPECT_TRUE(info.windowTitle().endsWith("(stereo.xm)"));
    EXPECT_FALSE(button("infoButtonNext")->isEnabled());

    // A list that became empty: no row to load, no beep, nothing breaks.
    app.player.record.clear();
    app.reloadTable();
    button("infoButtonPrev")->click();
    EXPECT_FALSE(button("infoButtonNext")->isEnabled());
    EXPECT_TRUE(info.windowTitle().endsWith("(stereo.xm)"));
    EXPECT_EQ(beeps, 3);
}

TEST_F(InformationWindowTest, AsASheetItTakesOverTheMainWindowsTitleUntilClosed) {
    // With this on, the panel opens as a window-modal sheet that is not kept on top, and the main
    // window shows the panel's title.
    app.settings.CheckWindowMode = true;
    add({testdata("modules/mod/fairli.mod")});
    app.selectRow(0);
    menu();
    ASSERT_TRUE(info.isVisible());
    EXPECT_EQ(info.windowModality(), Qt::WindowModal);
    EXPECT_FALSE(info.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(app.window->windowTitle(), "fairlight (fairli.mod)");
    // closeInformation gives the main window back its own title.
    info.closeInformation();
    EXPECT_FALSE(info.isVisible());
    EXPECT_EQ(app.window->windowTitle(), "Tarnolux");

    // Escape closes it the same way.
    menu();
    EXPECT_EQ(app.window->windowTitle(), "fairlight (fairli.mod)");
    info.reject();
    EXPECT_EQ(app.window->windowTitle(), "Tarnolux");
}

TEST_F(InformationWindowTest, TheAddressLinkOpensWebAddressesOnly) {
    add({testdata("modules/xm/stereo.xm")});
    app.selectRow(0);
    menu();
    // The expected address comes from the same reader the panel uses, for the same file.
    const std::string address = app.player.modInfoReader.getInfoURLForFile(testdata("modules/xm/stereo.xm"));
    ASSERT_FALSE(address.empty());
    auto* link = info.findChild<QLabel*>("infoURL");
    EXPECT_TRUE(link->text().contains("href=\"" + QString::fromStdString(address) + "\""));
    // The signal is emitted with the label's whole text. The panel must take the address out of
    // the link and pass it to openUrl once.
    emit link->linkActivated(link->text());
    EXPECT_EQ(opened, std::vector<std::string>{address});

    // Only http and https addresses with a host are opened, in either letter case. Other schemes,
    // a scheme with no host, an empty text and an address without a scheme are refused.
    const std::pair<const char*, bool> cases[] = {{"https://example.org/a", true},
                                                  {"HTTP://example.org/", true},
                                                  {"ftp://example.org/x", false},
                                                  {"file:///etc/passwd", false},
                                                  {"javascript:alert(1)", false},
                                                  {"http://", false},
                                                  {"", false},
                                                  {"example.org", false}};
    for (const auto& [text, open] : cases) {
        int calls = 0;
        // The comma expression counts the call and returns true. The result must match the
        // expectation, and the opener must run once for an accepted address and never for a
        // refused one.
        EXPECT_EQ(openInfoAddress(text, [&](const QUrl&) { return ++calls, true; }), open) << text;
        EXPECT_EQ(calls, open ? 1 : 0) << text;
    }
}

} // namespace
