// The tray menu against the running program's state, the icon set chosen and kept across a
// restart, the update check's sheets against a server on 127.0.0.1, and the web links.

#include "AppSupport.h"
#include "Dock.h"
#include "HttpTestServer.h"
#include "Localizable.h"
#include "MainWindow.h"
#include "PlaylistTable.h"
#include "UserDefaults.h"
#include "WebActions.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QImageWriter>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include <filesystem>
#include <fstream>

using namespace tarnolux;
using appsupport::waitFor;
using testsupport::TempFolder;
namespace fs = std::filesystem;

namespace {

// Turns a menu into its item texts in order, with "-" for each separator, so a whole menu layout
// can be checked against one vector in a single comparison.
std::vector<std::string> labels(QMenu* menu) {
    std::vector<std::string> out;
    for (QAction* a : menu->actions()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return out;
}

// Returns the first action whose text matches exactly. When none matches, it records a non-fatal
// failure and returns a dummy action, so callers can chain trigger() or isEnabled() without a null
// check and the test goes on to report further mismatches.
QAction* item(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    ADD_FAILURE() << "no menu item " << text.toStdString();
    // A function-local static, so the returned pointer stays valid after the function returns; it
    // has no connections, so triggering it does nothing.
    static QAction none;
    return &none;
}

// Returns the submenu of the first action that has one, or nullptr if none has one. The tests rely
// on this being the tray menu's "Playlists" entry and check the result with ASSERT_NE.
QMenu* playlists(QMenu* menu) {
    for (QAction* a : menu->actions())
        if (a->menu()) return a->menu();
    return nullptr;
}

// The one open sheet: its title and text; closed with its button of that text.
struct Sheet {
    // Copied out as strings before the button is clicked, so they can still be read after the box
    // is gone.
    std::string title, text;
};
// Waits up to 10 s for a message box child named "updateSheet" and returns nullopt if none
// appears. Otherwise it records the box's title and text, clicks the button with the given text,
// and waits up to 2 s for the box to disappear.
std::optional<Sheet> closeSheet(MainWindow& window, const QString& button = {}) {
    QMessageBox* box = nullptr;
    // The assignment inside the condition keeps the found box for use after the wait.
    waitFor([&] { return (box = window.findChild<QMessageBox*>("updateSheet")) != nullptr; }, 10000);
    if (!box) return std::nullopt;
    Sheet sheet{box->windowTitle().toStdString(), box->text().toStdString()};
    // The first button is the fallback when no button's text equals the argument, as with the
    // default empty string; when several match, the last one wins.
    QAbstractButton* chosen = box->buttons().front();
    for (QAbstractButton* b : box->buttons())
        if (b->text() == button) chosen = b;
    chosen->click();
    // Waiting for the box to go keeps the next call's findChild from picking up this
    // already-answered sheet.
    waitFor([&] { return window.findChild<QMessageBox*>("updateSheet") == nullptr; }, 2000);
    return sheet;
}

// An xdg-open in front of the others that notes what it is given.
struct StubOpener {
    // Writes a shell script named xdg-open into folder/bin that appends its first argument as one
    // line to the log file. It then puts folder/bin in front of PATH, so a program that looks up
    // xdg-open through PATH runs the script instead.
    explicit StubOpener(const TempFolder& folder) : log(folder.file("opened")) {
        fs::create_directories(folder.file("bin"));
        const std::string stub = folder.file("bin/xdg-open");
        // printf '%s\n' "$1" writes the argument exactly as given; each call adds one line.
        std::ofstream(stub) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log << "'\n";
        // owner_all replaces the file's permissions with read, write and execute for the owner,
        // which makes the script runnable.
        fs::permissions(stub, fs::perms::owner_all);
        // An unset PATH is saved as an empty string, so the destructor then sets PATH to empty
        // rather than unsetting it.
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (folder.file("bin") + ":" + oldPath).c_str(), 1);
    }
    ~StubOpener() { ::setenv("PATH", oldPath.c_str(), 1); }
    // Polls for up to waitMs until the log has a first line, then returns it, or "" if nothing
    // arrived in time. Only the first line is ever read, so each test expects at most one opening.
    std::string opened(int waitMs = 2000) const {
        std::string line;
        waitFor(
            [&] {
                // The file is reopened on every poll so that lines appended since the last poll
                // are seen.
                std::ifstream in(log);
                return bool(std::getline(in, line));
            },
            waitMs);
        return line;
    }
    std::string log, oldPath;
};

} // namespace

TEST(AppDock, TrayMenuFollowsThePlayerAndItsCommandsAct) {
    TempFolder folder;
    appsupport::StartedApp started(folder);
    TarnoluxApp& app = *started.app;
    // Any request for files now gets an empty list.
    app.chooseFiles = [] { return std::vector<std::string>(); };
    addPlaylistDrawer(app);
    app.drawer.addPlaylist("Rock & Roll", false);
    app.drawer.addPlaylist("Mix", false);
    app.drawer.loadPlaylistWithName("Main Library");
    for (const char* name : {"modules/mod/ponylips.mod", "modules/xm/stereo.xm"})
        app.player.addeintragtotable(testsupport::testdata(name), -1, "");
    // The table is reloaded and row 0 selected so that "Play" starts ponylips.mod, the first
    // record added.
    app.reloadTable();
    app.selectRow(0);

    QMenu* menu = app.dock->applicationDockMenu();
    // The status item is the player window's status text with two leading spaces.
    const std::string status = "  " + app.window->textplay->text().toStdString();
    EXPECT_EQ(labels(menu), (std::vector<std::string>{"Now Playing:", status, "-", "Play", "Next Track",
                                                      "Previous Track", "-", "Playlists", "-", "Play Once",
                                                      "Repeat Track", "Repeat Playlist", "Shuffle"}));
    // The "Now Playing:" header and the status line are shown but cannot be chosen.
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_FALSE(menu->actions()[1]->isEnabled());

    item(menu, "Play")->trigger();
    ASSERT_TRUE(app.player.isactivemodFile());
    EXPECT_EQ(app.transport.currentPlayingObj, "ponylips.mod");
    app.tick(); // the status line follows the track
    // The menu is fetched again after each change, so the test reads labels for the current state.
    menu = app.dock->applicationDockMenu();
    // Index 3 is the Play/Pause item; its label follows whether a track is playing.
    EXPECT_EQ(labels(menu)[3], "Pause");
    EXPECT_NE(labels(menu)[1].find("ponylips"), std::string::npos) << labels(menu)[1];
    item(menu, "Next Track")->trigger();
    EXPECT_EQ(app.transport.currentPlayingObj, "stereo.xm");
    item(app.dock->applicationDockMenu(), "Pause")->trigger();
    EXPECT_TRUE(app.player.ispausedmodFile());
    EXPECT_EQ(labels(app.dock->applicationDockMenu())[3], "Play");
    item(app.dock->applicationDockMenu(), "Previous Track")->trigger();
    EXPECT_EQ(app.transport.currentPlayingObj, "ponylips.mod");

    // The play mode in use is the disabled one.
    item(app.dock->applicationDockMenu(), "Repeat Playlist")->trigger();
    // Choosing "Repeat Playlist" sets playaction to 2.
    EXPECT_EQ(app.transport.playaction, 2);
    menu = app.dock->applicationDockMenu();
    for (const char* mode : {"Play Once", "Repeat Track", "Repeat Playlist", "Shuffle"})
        EXPECT_EQ(item(menu, mode)->isEnabled(), std::string(mode) != "Repeat Playlist") << mode;
    // The player window's pop-up and its Controls menu name the four modes as the tray menu does.
    const std::vector<std::string> all = labels(menu);
    // The last four labels are the play modes, from "Play Once" to "Shuffle".
    const std::vector<std::string> modes(all.end() - 4, all.end());
    std::vector<std::string> popup, controls;
    for (int i = 0; i < app.window->menuplayaction->count(); ++i)
        popup.push_back(app.window->menuplayaction->itemText(i).toStdString());
    for (const char* name : {"mainMenuNothing", "mainMenuLoopOne", "mainMenuLoopAll", "mainMenuRandom"})
        controls.push_back(app.window->findChild<QAction*>(name)->text().toStdString());
    EXPECT_EQ(popup, modes);
    EXPECT_EQ(controls, modes);

    // The playlists: the shown one disabled with its mark, another one shown when chosen.
    QMenu* lists = playlists(menu);
    ASSERT_NE(lists, nullptr);
    // The first entry is "Main Library" and the last is "Mix", which leaves "Rock & Roll" second
    // to last.
    EXPECT_EQ(labels(lists).front(), "Main Library");
    EXPECT_EQ(labels(lists).back(), "Mix");
    // A name's '&' is shown, not taken as a shortcut mark.
    EXPECT_EQ(lists->actions()[lists->actions().size() - 2]->iconText(), "Rock & Roll");
    EXPECT_FALSE(item(lists, "Main Library")->isEnabled());
    // The shown playlist is marked with an icon as well as being disabled.
    EXPECT_FALSE(item(lists, "Main Library")->icon().isNull());
    EXPECT_TRUE(item(lists, "Mix")->isEnabled());
    item(lists, "Mix")->trigger();
    EXPECT_EQ(app.player.active_playlist, "Mix");
    lists = playlists(app.dock->applicationDockMenu());
    EXPECT_FALSE(item(lists, "Mix")->isEnabled());
    EXPECT_TRUE(item(lists, "Main Library")->isEnabled());
    // Stops playback before the app is torn down at the end of the test.
    app.transport.stop();
}

TEST(AppDock, ChosenIconSetIsKeptAcrossARestart) {
    TempFolder folder;
    const std::string icns = folder.file("purple.icns");
    // A plain 128×128 purple image saved in icns format; the assertion fails if no icns writer is
    // available.
    QImage purple(128, 128, QImage::Format_ARGB32);
    purple.fill(QColor(128, 0, 128));
    ASSERT_TRUE(QImageWriter(QString::fromStdString(icns), "icns").write(purple));
    const fs::path desktopIcon = folder.file("data/icons/hicolor/128x128/apps/tarnolux.png");
    {
        appsupport::StartedApp started(folder);
        DockController& dock = *started.app->dock;
        // There are five built-in sets, and "membran_notes.icns" is the one used on a first start.
        ASSERT_EQ(dock.sets.recordDockIcons.size(), 5u);
        EXPECT_EQ(dock.currentIcon(), builtInDockImage("membran_notes.icns"));
        // Accepting the dragged file adds a sixth row, at index 5.
        ASSERT_TRUE(dock.acceptDockIconDrag({icns}));
        ASSERT_EQ(dock.iconTable()->rowCount(), 6);
        dock.iconTable()->selectRow(5);
        // Applying the selected row changes the dock icon, the application window icon and the
        // 128×128 PNG under data/icons.
        dock.changeDockIcon();
        EXPECT_EQ(dock.currentIcon().pixelColor(64, 64), QColor(128, 0, 128));
        EXPECT_EQ(QApplication::windowIcon().pixmap(64).toImage().pixelColor(32, 32), QColor(128, 0, 128));
        EXPECT_EQ(QImage(QString::fromStdString(desktopIcon.string())).pixelColor(64, 64),
                  QColor(128, 0, 128));
    }
    {
        appsupport::StartedApp started(folder);
        DockController& dock = *started.app->dock;
        // On the second start in the same folder, the added set is found again, copied into the
        // dock icons folder, and still selected.
        ASSERT_EQ(dock.sets.recordDockIcons.size(), 6u);
        EXPECT_EQ(dock.sets.recordDockIcons[5].filename,
                  TRNDockController::dockIconsFolder() + "/purple.icns");
        EXPECT_EQ(dock.iconTable()->selectedRow(), 5);
        EXPECT_EQ(dock.currentIcon().pixelColor(64, 64), QColor(128, 0, 128));

        // Removing it selects and shows the set above it.
        dock.deleteDockRecordObject(5);
        EXPECT_EQ(dock.iconTable()->rowCount(), 5);
        EXPECT_EQ(dock.iconTable()->selectedRow(), 4);
        EXPECT_EQ(dock.currentIcon(), builtInDockImage("alt_icon.icns"));
        EXPECT_FALSE(fs::exists(TRNDockController::dockIconsFolder() + "/purple.icns"));
    }
}

TEST(AppWeb, UpdateCheckSheetsSayWhatTheServerSaid) {
    TempFolder folder;
    HttpTestServer server;
    StubOpener opener(folder);
    appsupport::StartedApp started(folder);
    TarnoluxApp& app = *started.app;
    // The manual check is the Help menu's item, as the user chooses it.
    QAction* menuItem = app.window->menuBar()->findChild<QAction*>("checkForUpdates");
    ASSERT_NE(menuItem, nullptr);
    // An automatic check calls checkForUpdates(true) directly; a manual one triggers the menu
    // item. The lambda then waits up to 20 s for the check to finish and processes events so a
    // resulting sheet is shown.
    const auto check = [&](bool automatic) {
        if (automatic)
            app.web->checkForUpdates(true);
        else
            menuItem->trigger();
        EXPECT_TRUE(waitFor([&] { return !app.web->checking(); }, 20000));
        QApplication::processEvents();
    };

    // A check that could not find out never says the program is up to date.
    const std::string failed = localizedString("updatecheckfailed");
    // The two titles must differ, or the failure checks below could not tell a failed check from
    // an up-to-date one.
    ASSERT_NE(failed, localizedString("isuptodate"));
    // With no update address set, the manual check fails with the "noupdateaddress" text.
    check(false);
    auto sheet = closeSheet(*app.window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title, failed);
    EXPECT_EQ(sheet->text, localizedString("noupdateaddress"));

    app.defaults.setString(kUpdateAddressKey, server.url("/modplayer/version.xml"));
    app.defaults.setString(kWebsiteAddressKey, "https://example.org/tarnolux/");
    server.answer("/modplayer/version.xml", {200,
                                             "<plist version=\"1.0\"><dict><key>Tarnolux</key>"
                                             "<string>1.0.10</string></dict></plist>",
                                             true,
                                             {}});
    // The server reports 1.0.10, newer than the running 1.0. Cancel opens nothing, which is
    // checked by waiting only 300 ms.
    check(false);
    sheet = closeSheet(*app.window, "Cancel");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title, localizedString("isnotuptodate"));
    EXPECT_EQ(sheet->text, "Tarnolux 1.0.10 can be downloaded from the web site. Go there now?");
    EXPECT_EQ(opener.opened(300), "");
    // An automatic check also shows the sheet for a newer version. "Go to Web Site" opens the
    // website address, which is the log's first line because Cancel wrote nothing.
    check(true);
    ASSERT_TRUE(closeSheet(*app.window, "Go to Web Site"));
    EXPECT_EQ(opener.opened(), "https://example.org/tarnolux/");

    // The running version, 1.0: up to date, said only when asked.
    server.answer("/modplayer/version.xml", {200,
                                             "<plist version=\"1.0\"><dict><key>Tarnolux</key>"
                                             "<string>1.0</string></dict></plist>",
                                             true,
                                             {}});
    // With the same version, the automatic check stays silent and only the manual check shows the
    // up-to-date sheet.
    check(true);
    EXPECT_EQ(app.window->findChild<QMessageBox*>("updateSheet"), nullptr);
    check(false);
    sheet = closeSheet(*app.window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title, localizedString("isuptodate"));
    EXPECT_EQ(sheet->text, localizedString("already"));

    // A missing file, and a file that holds no version.
    for (const HttpAnswer& answer :
         {HttpAnswer{404, "not here", true, {}},
          HttpAnswer{200,
                     "<plist version=\"1.0\"><dict><key>Other</key><string>2.0</string></dict></plist>",
                     true,
                     {}}}) {
        server.answer("/modplayer/version.xml", answer);
        check(false);
        sheet = closeSheet(*app.window);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->title, failed);
        // rfind with start position 0 returns 0 only when the text begins with the prefix, so this
        // is a starts-with check.
        EXPECT_EQ(sheet->text.rfind("The version file could not be read:", 0), 0u) << sheet->text;
    }

    // A server that does not answer is not an up-to-date program.
    app.defaults.setString(kUpdateAddressKey, "http://127.0.0.1:1/version.xml");
    // An automatic check that fails shows nothing; the manual check below reports the failure.
    check(true);
    EXPECT_EQ(app.window->findChild<QMessageBox*>("updateSheet"), nullptr);
    check(false);
    sheet = closeSheet(*app.window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title, failed);
    EXPECT_EQ(sheet->text.rfind("The version file could not be read:", 0), 0u) << sheet->text;
}

TEST(AppWeb, LinksOpenOnlyWellFormedAddresses) {
    TempFolder folder;
    StubOpener opener(folder);
    appsupport::StartedApp started(folder);
    TarnoluxApp& app = *started.app;
    // An empty address gets "nolinkaddress" and the others get "badlinkaddress"; *bad is zero only
    // for the empty string.
    for (const char* bad : {"", "javascript:alert(1)", "https://exa mple.org", "--version"}) {
        app.defaults.setString(kWebsiteAddressKey, bad);
        EXPECT_FALSE(app.web->gotoWebsite()) << bad;
        const auto sheet = closeSheet(*app.window);
        ASSERT_TRUE(sheet) << bad;
        EXPECT_EQ(sheet->text, localizedString(*bad ? "badlinkaddress" : "nolinkaddress")) << bad;
    }
    // None of the rejected addresses reached the stub opener.
    EXPECT_EQ(opener.opened(300), "");
    app.defaults.setString(kSupportAddressKey, "support@example.org");
    EXPECT_TRUE(app.web->sendBug());
    // The mail link puts the support address after "mailto:" and the subject "Tarnolux_" followed
    // by the bundle version.
    EXPECT_EQ(opener.opened(), "mailto:support@example.org?subject=Tarnolux_" + bundleVersion());
}

TEST(AppWeb, CheckAtStartShowsANewerVersionWhenTheBoxIsOn) {
    TempFolder folder;
    HttpTestServer server;
    // The server offers 2.0, newer than the running version.
    server.answer("/version.xml", {200,
                                   "<plist version=\"1.0\"><dict><key>Tarnolux</key>"
                                   "<string>2.0</string></dict></plist>",
                                   true,
                                   {}});
    { appsupport::StartedApp first(folder); }
    {
        // Written straight to the defaults file between runs: the update address points at the
        // local server and the start-up check is turned off. synchronize() writes the change to
        // disk.
        mac::UserDefaults defaults(mac::UserDefaults::standardPath());
        defaults.setString(kUpdateAddressKey, server.url("/version.xml"));
        defaults.setBool("CheckAutoUpdate", false);
        ASSERT_TRUE(defaults.synchronize());
    }
    {
        appsupport::StartedApp started(folder);
        EXPECT_FALSE(started.app->web->checking());
        // With the box off, starting makes no request at all.
        EXPECT_EQ(server.requests(), 0);
        // Turned on in the running program; the next start's assertion shows the setting was saved
        // when this one shut down.
        started.app->settings.CheckAutoUpdate = true;
    }
    appsupport::StartedApp started(folder);
    ASSERT_TRUE(started.app->settings.CheckAutoUpdate);
    const auto sheet = closeSheet(*started.app->window, "Cancel");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->text, "Tarnolux 2.0 can be downloaded from the web site. Go there now?");
    // Exactly one request, made by the start-up check.
    EXPECT_EQ(server.requests(), 1);
}
