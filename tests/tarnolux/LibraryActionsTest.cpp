// The library's menu actions in the window: the search field, the open and save panels with the
// window's title, the delete question and the search sheet.

#include "AppSupport.h"
#include "LibraryActions.h"
#include "Localizable.h"
#include "MainWindow.h"
#include "PlaylistStore.h"
#include "PlaylistTable.h"
#include "PlaylistTableModel.h"
#include "tests/support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <fstream>
#include <sstream>

using testsupport::TempFolder;

namespace {

// Collects every message the actions report through their inform hook as "title: message", so a
// test can compare the whole sequence in one check. Watching replaces any inform handler set
// before, and the lambda keeps this pointer, so the struct must outlive every call that can
// inform.
struct Informed {
    std::vector<std::string> messages;
    void watch(tarnolux::LibraryActions& actions) {
        actions.inform = [this](const std::string& title, const std::string& message) {
            messages.push_back(title + ": " + message);
        };
    }
};

// Answers the next message box by clicking the button with that text.
void answerNextBox(const QString& button) {
    // A modal box runs its own event loop, so this zero-delay timer fires while the box waits. If
    // no message box is up yet, the lambda posts itself again and retries on the next pass. If no
    // button has that text, nothing is clicked and the box stays open.
    QTimer::singleShot(0, [button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return answerNextBox(button);
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button) return b->click();
    });
}

} // namespace

// Search is a filter on the shown rows: "PONY" matches ponylips.mod, so the match ignores case.
// Clearing the text turns search off and shows both rows again.
TEST(LibraryActions, TheSearchFieldFiltersTheTable) {
    TempFolder folder;
    appsupport::StartedApp started(folder);
    auto& app = *started.app;
    for (const char* name : {"mod/ponylips.mod", "xm/stereo.xm"})
        app.player.addeintragtotable(testsupport::testdata(std::string("modules/") + name), -1, "");
    app.window->searchField->setText("PONY");
    EXPECT_TRUE(app.player.search);
    EXPECT_EQ(app.table->playlistModel()->rowCount(), 1);
    app.window->searchField->clear();
    EXPECT_FALSE(app.player.search);
    EXPECT_EQ(app.table->playlistModel()->rowCount(), 2);
}

TEST(LibraryActions, PanelsNameTheirTaskAndAddSaveAndOpenLists) {
    TempFolder folder;
    appsupport::StartedApp started(folder);
    auto& app = *started.app;
    auto& actions = *app.actions;
    Informed informed;
    informed.watch(actions);

    // Taken inside the chooser, so it shows the title while the panel is open; the next checks
    // compare it with the title after loadfiles returns.
    std::string titleDuringPanel;
    actions.chooseFiles = [&] {
        titleDuringPanel = app.window->windowTitle().toStdString();
        return std::vector<std::string>{testsupport::testdata("modules/mod/ponylips.mod")};
    };
    actions.loadfiles();
    EXPECT_EQ(titleDuringPanel, "Select files");
    EXPECT_EQ(app.window->windowTitle(), "Tarnolux");
    ASSERT_EQ(app.player.record.size(), 1u);

    // The saved list is reused below, after the failures, to prove that a save and a load give
    // back the same track.
    const std::string list = folder.file("saved.m3u");
    std::string suggested;
    actions.chooseSaveFile = [&](const std::string& name) -> std::optional<std::string> {
        suggested = name;
        return list;
    };
    actions.saveplaylist();
    EXPECT_EQ(suggested, "Main Library");
    std::ifstream in(list);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "#EXTM3U");
    // A file in a folder that does not exist cannot be written, which gives the first of the
    // messages checked below.
    actions.chooseSaveFile = [&](const std::string&) -> std::optional<std::string> {
        return folder.file("no/such/folder/x.m3u");
    };
    actions.saveplaylist();

    // A missing list gives the same message as a failed write, under the Open Playlist title.
    actions.chooseList = [&]() -> std::optional<std::string> { return folder.file("missing.m3u"); };
    actions.loadplaylist();
    {
        // A named pipe is refused without waiting for a writer.
        const SpecialFiles special(".m3u");
        actions.chooseList = [&]() -> std::optional<std::string> { return special.All[0].Path; };
        actions.loadplaylist();
    }
    // The chooser still returns the unwritable path, yet the message is the empty one. So
    // emptiness is checked before any file is written.
    app.player.clearlist();
    actions.saveplaylist();
    // One message for each failing call, in call order; the successful save and load added none.
    EXPECT_EQ(informed.messages,
              (std::vector<std::string>{"Save Playlist: The file could not be opened or written.",
                                        "Open Playlist: The file could not be opened or written.",
                                        "Open Playlist: The file could not be opened or written.",
                                        "Save Playlist: The playlist is empty: there is nothing to save."}));

    // The list saved before the clear brings back its one track, named by its file.
    actions.chooseList = [&]() -> std::optional<std::string> { return list; };
    actions.loadplaylist();
    ASSERT_EQ(app.player.record.size(), 1u);
    EXPECT_EQ(app.player.record[0].tbcol1, "ponylips.mod");

    // A folder; cancelled panels add nothing.
    folder.write("walk/a.mod", testsupport::readAll(testsupport::testdata("modules/mod/ponylips.mod")));
    // The folder holds one module, a.mod, so one record joins the one already loaded.
    actions.chooseFolder = [&]() -> std::optional<std::string> { return folder.file("walk"); };
    actions.loadlist();
    EXPECT_EQ(app.player.record.size(), 2u);
    // An empty optional and an empty vector both stand for a cancelled panel.
    actions.chooseFolder = []() -> std::optional<std::string> { return std::nullopt; };
    actions.chooseFiles = [] { return std::vector<std::string>{}; };
    actions.loadlist();
    actions.loadfiles();
    EXPECT_EQ(app.player.record.size(), 2u);
}

TEST(LibraryActions, DeletingFromTheLibraryAsksAndKeepsByDefault) {
    TempFolder folder;
    appsupport::StartedApp started(folder);
    auto& app = *started.app;
    app.player.addeintragtotable(testsupport::testdata("modules/mod/ponylips.mod"), -1, "");
    app.table->selectRow(0);
    // Posted before the call, because the delete question blocks until answered. Keeping leaves
    // the record; only "Remove Tracks" removes it, and the test-data file stays on disk.
    answerNextBox("Keep Tracks");
    app.player.deleteonkeydown(false);
    EXPECT_EQ(app.player.main_record.size(), 1u);
    answerNextBox("Remove Tracks");
    app.player.deleteonkeydown(false);
    EXPECT_TRUE(app.player.main_record.empty());
    EXPECT_TRUE(std::filesystem::exists(testsupport::testdata("modules/mod/ponylips.mod")));
}

// The search starts after the selected row: from row 0, ".MOD" first finds row 1, which also shows
// the match ignores case. searchnow(false) then goes on to row 2. searchnow(true) from row 2 lands
// on row 1, not on row 0 as a wrap forward would, so true searches backward.
TEST(LibraryActions, TheSearchSheetFindsAndFindNextGoesOn) {
    TempFolder folder;
    appsupport::StartedApp started(folder);
    auto& app = *started.app;
    for (const char* name : {"a.mod", "b.mod", "c.mod"}) {
        folder.write(name, {});
        app.player.addeintragtotable(folder.file(name), -1, "");
    }
    app.table->selectRow(0);
    app.actions->askSearch = [](const std::string&, bool& play) -> std::optional<std::string> {
        play = false;
        return ".MOD";
    };
    app.actions->showSearch();
    EXPECT_EQ(app.table->selectedRow(), 1);
    EXPECT_EQ(app.window->windowTitle(), "Tarnolux");
    app.actions->searchnow(false);
    EXPECT_EQ(app.table->selectedRow(), 2);
    app.actions->searchnow(true);
    EXPECT_EQ(app.table->selectedRow(), 1);
}

// Four records in one folder: three names differ only in case and one tune.mod is repeated. The
// stored library keeps the three case variants. Its order, Tune.mod, TUNE.MOD, tune.mod, shows the
// earlier tune.mod was dropped and the later one kept.
TEST(LibraryActions, AtQuitTheLibraryLosesOnlyRecordsOfTheSameFile) {
    TempFolder folder;
    {
        appsupport::StartedApp started(folder);
        auto& app = *started.app;
        for (const char* name : {"Tune.mod", "tune.mod", "TUNE.MOD", "tune.mod"}) {
            tarnolux::TrackRecord r;
            r.tbcol1 = name;
            r.tbcol3 = "/music";
            app.player.main_record.push_back(r);
        }
        // Switching to another playlist leaves the library unshown when the app closes at the end
        // of this block; its records are still checked from the store.
        tarnolux::storePlaylist(app.defaults, "Mine", {});
        app.player.switchToPlaylistWithName("Mine");
    }
    // Read afresh from the standard path after the app is gone, so only what was written out
    // counts.
    const mac::UserDefaults stored(mac::UserDefaults::standardPath());
    const auto library = tarnolux::loadPlaylist(stored, "Main Library");
    ASSERT_EQ(library.size(), 3u);
    EXPECT_EQ(library[0].tbcol1, "Tune.mod");
    EXPECT_EQ(library[1].tbcol1, "TUNE.MOD");
    EXPECT_EQ(library[2].tbcol1, "tune.mod");
}

namespace {

// Finds the menu by object name and the item by its visible text. On a miss the test is marked
// failed and a shared dummy action is returned, so trigger() on it does nothing and the test goes
// on.
QAction* menuItem(tarnolux::TarnoluxApp& app, const char* menu, const QString& text) {
    if (auto* m = app.window->menuBar()->findChild<QMenu*>(menu))
        for (QAction* a : m->actions())
            if (a->text() == text) return a;
    ADD_FAILURE() << "no menu item " << text.toStdString();
    static QAction none;
    return &none;
}

} // namespace

// The Library menu over a library kept in the music folder: play counts reset, a track removed
// from the library while a playlist is shown (its file to the Trash), the files that are not
// modules and the second record of one file cleaned up; the table and the store follow each step.
TEST(LibraryActions, TheLibraryMenuResetsRemovesAndCleansUp) {
    TempFolder folder;
    appsupport::StartedApp started(folder);
    auto& app = *started.app;
    tarnolux::addPlaylistDrawer(app);
    const std::string music = folder.file("music");
    std::filesystem::create_directories(music);
    // Set both in the player and in the settings. The check below shows that every new record then
    // points at the music folder, not at the file's first place.
    app.player.musicFolder = app.settings.TextMusicPlace = music;
    app.player.checkusemusic = app.settings.SetUseMusicPlace = true;
    // Text under a module name, so that Remove Non-Modules has something to take out.
    std::ofstream(folder.file("fake.mod")) << "not a module at all";
    for (const std::string& path :
         {testsupport::testdata("modules/mod/ponylips.mod"), testsupport::testdata("modules/xm/stereo.xm"),
          folder.file("fake.mod"), testsupport::testdata("modules/it/stereo.it")})
        app.player.addeintragtotable(path, -1, "");
    app.table->reloadTable();
    ASSERT_EQ(appsupport::fileNames(app.player.record),
              (std::vector<std::string>{"ponylips.mod", "stereo.xm", "fake.mod", "stereo.it"}));
    for (const auto& r : app.player.main_record) ASSERT_EQ(r.tbcol3, music) << r.tbcol1;

    // Play counts reset on the selected rows only.
    for (auto& r : app.player.record) r.tbcol4 = "7";
    app.player.main_record = app.player.record;
    app.table->selectRow(0);
    // Select with Rows adds row 1 to row 0, so rows 0 and 1 are reset and row 2 keeps 7. The
    // stored library shows the reset too.
    app.table->selectionModel()->select(app.table->playlistModel()->index(1, 1),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    menuItem(app, "menuLibrary", "Reset Play Count")->trigger();
    EXPECT_EQ(app.player.record[0].tbcol4, "0");
    EXPECT_EQ(app.player.record[1].tbcol4, "0");
    EXPECT_EQ(app.player.record[2].tbcol4, "7");
    EXPECT_EQ(tarnolux::loadPlaylist(app.defaults, "Main Library")[1].tbcol4, "0");

    // From a playlist, "Remove from Library" asks, then takes the track out of both lists and its
    // file out of the music folder into the Trash.
    app.drawer.addPlaylist("Mix", false);
    app.player.addeintragtotable(music + "/ponylips.mod", -1, "");
    app.player.addeintragtotable(music + "/stereo.xm", -1, "");
    app.table->reloadTable();
    ASSERT_EQ(app.player.active_playlist, "Mix");
    app.table->selectRow(1);
    // The button text comes from the localized string, so the answer matches whatever the box
    // shows.
    answerNextBox(QString::fromStdString(tarnolux::localizedString("deletetracks")));
    menuItem(app, "menuLibrary", "Remove from Library")->trigger();
    EXPECT_EQ(appsupport::fileNames(app.player.record), (std::vector<std::string>{"ponylips.mod"}));
    EXPECT_EQ(app.table->playlistModel()->rowCount(), 1);
    EXPECT_EQ(appsupport::fileNames(app.player.main_record),
              (std::vector<std::string>{"ponylips.mod", "fake.mod", "stereo.it"}));
    EXPECT_FALSE(std::filesystem::exists(music + "/stereo.xm"));
    // A count reset in a playlist stays reset when the playlist is shown again.
    app.player.main_record[0].tbcol4 = app.player.record[0].tbcol4 = "4";
    app.table->selectRow(0);
    menuItem(app, "menuLibrary", "Reset Play Count")->trigger();
    EXPECT_EQ(app.player.record[0].tbcol4, "0");
    app.drawer.loadPlaylistWithName("Main Library");
    app.drawer.loadPlaylistWithName("Mix");
    EXPECT_EQ(app.player.record.at(0).tbcol4, "0");
    EXPECT_EQ(app.player.main_record[0].tbcol4, "0");
    // The removed file ends up under the temporary folder's Trash, not in the music folder.
    EXPECT_TRUE(std::filesystem::exists(folder.file("data/Trash/files/stereo.xm")));

    // Back in the library: an old second record of one file, and a file that is no module.
    app.drawer.loadPlaylistWithName("Main Library");
    // The first library record is repeated and the shown list copied from the library, so the
    // duplicate is both shown and stored.
    app.player.main_record.push_back(app.player.main_record[0]);
    app.player.record = app.player.main_record;
    app.table->reloadTable();
    menuItem(app, "menuLibrary", "Remove Duplicates")->trigger();
    // Besides dropping the second record, the list comes back ordered by name: ponylips.mod,
    // fake.mod, stereo.it becomes fake.mod, ponylips.mod, stereo.it.
    EXPECT_EQ(appsupport::fileNames(app.player.record),
              (std::vector<std::string>{"fake.mod", "ponylips.mod", "stereo.it"}));
    EXPECT_EQ(app.table->playlistModel()->rowCount(), 3);
    menuItem(app, "menuLibrary", "Remove Non-Modules")->trigger();
    EXPECT_EQ(appsupport::fileNames(app.player.record), (std::vector<std::string>{"ponylips.mod", "stereo.it"}));
    EXPECT_EQ(appsupport::fileNames(app.player.main_record), appsupport::fileNames(app.player.record));
    EXPECT_EQ(app.table->playlistModel()->rowCount(), 2);
    // With the non-module gone, the status line shows the version text again.
    EXPECT_EQ(app.window->textplay->text().toStdString(), tarnolux::versionStatusText());
    EXPECT_EQ(appsupport::fileNames(tarnolux::loadPlaylist(app.defaults, "Main Library")), appsupport::fileNames(app.player.record));
    // The playlist follows the library when shown again.
    app.drawer.loadPlaylistWithName("Mix");
    EXPECT_EQ(appsupport::fileNames(app.player.record), (std::vector<std::string>{"ponylips.mod"}));
}

// A playlist saved as M3U through the File menu and opened again into another playlist, and the
// same list opened by the system: the information lines carry the track names and whole seconds,
// a record without a track name gets one from its file.
TEST(LibraryActions, APlaylistGoesOutAsM3uAndComesBackThroughTheFileMenu) {
    TempFolder folder;
    appsupport::StartedApp started(folder);
    auto& app = *started.app;
    tarnolux::addPlaylistDrawer(app);
    const std::string pony = testsupport::testdata("modules/mod/ponylips.mod");
    const std::string xm = testsupport::testdata("modules/xm/stereo.xm");
    app.drawer.addPlaylist("Party", false);
    app.player.addeintragtotable(pony, -1, "Pony Lips");
    app.player.addeintragtotable(xm, -1, "");
    // Only the shown record loses its name; the library copy keeps it, and that name is expected
    // back when the list is opened.
    app.player.record[1].tbcol2.clear();
    app.table->reloadTable();
    const std::string xmName = app.player.main_record.at(1).tbcol2;
    ASSERT_FALSE(xmName.empty());

    const std::string list = folder.file("party.m3u");
    std::string suggested;
    app.actions->chooseSaveFile = [&](const std::string& name) -> std::optional<std::string> {
        suggested = name;
        return list;
    };
    menuItem(app, "menuFile", "Save Playlist as M3U...")->trigger();
    EXPECT_EQ(suggested, "Party");
    // The stored length is divided by 176400 and rounded to whole seconds. For ponylips.mod, whose
    // length is 125 × 176400, that gives 125. The nameless stereo.xm gets no information line at
    // all, only its path.
    const long seconds = std::lround(double(app.player.record[0].tbcol_length.value_or(0)) / 176400);
    EXPECT_EQ(testsupport::readText(list),
              "#EXTM3U\n#EXTINF:" + std::to_string(seconds) + ",Pony Lips\n" + pony + "\n" + xm + "\n");

    // The new playlist starts empty and is the shown one, so the opened list fills it alone.
    app.drawer.addPlaylist("Imported", false);
    ASSERT_TRUE(app.player.record.empty());
    app.actions->chooseList = [&]() -> std::optional<std::string> { return list; };
    menuItem(app, "menuFile", "Open Playlist...")->trigger();
    ASSERT_EQ(appsupport::fileNames(app.player.record), (std::vector<std::string>{"ponylips.mod", "stereo.xm"}));
    EXPECT_EQ(app.table->playlistModel()->rowCount(), 2);
    EXPECT_EQ(app.player.record[0].tbcol2, "Pony Lips");
    EXPECT_EQ(app.player.record[1].tbcol2, xmName);
    EXPECT_EQ(appsupport::fileNames(tarnolux::loadPlaylist(app.defaults, "Imported")), appsupport::fileNames(app.player.record));

    // Opened by the system: the library is shown and gains nothing it holds already.
    app.openFiles({list});
    EXPECT_EQ(app.player.active_playlist, "Main Library");
    EXPECT_EQ(appsupport::fileNames(app.player.record), (std::vector<std::string>{"ponylips.mod", "stereo.xm"}));
}
