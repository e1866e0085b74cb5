// Files dropped from outside onto the running program's playlist table and onto its drawer, as a
// file manager delivers them: folders walked, lists read, archives unpacked, the smart lists and
// the fixed rows refusing, and what was dropped kept across a restart.

#include "AppSupport.h"
#include "AppWindows.h"
#include "DropSupport.h"
#include "HttpTestServer.h"
#include "MainWindow.h"
#include "PlaylistStore.h"
#include "PlaylistTable.h"
#include "PlaylistTableModel.h"
#include "TRNDrawerView.h"
#include "TRWPrefWindow.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <memory>

using testsupport::TempFolder;
using testsupport::testdata;
namespace fs = std::filesystem;

namespace {

using appsupport::Names, appsupport::fileNames;


std::unique_ptr<QMimeData> files(const std::vector<std::string>& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const std::string& path : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    data->setUrls(urls);
    return data;
}

std::string copyModule(const TempFolder& folder, const std::string& to, const char* module) {
    return folder.write(to, testsupport::readAll(testdata(std::string("modules/") + module)));
}

// The playlist window shown with its table and drawer laid out.
struct DropApp {
    explicit DropApp(const TempFolder& folder) : started(folder), app(*started.app) {
        tarnolux::addPlaylistDrawer(app);
        app.windows->playlistWindow->resize(900, 600);
        app.windows->playlistWindow->show();
        drawer = app.windows->playlistWindow->findChild<tarnolux::TRNDrawerView*>();
        EXPECT_NE(drawer, nullptr);
    }
    // The middle of a row of the table; below the last row for -1.
    QPoint tableRow(int row) const {
        if (row < 0) return {20, app.table->viewport()->height() - 3};
        return app.table->visualRect(app.table->playlistModel()->index(row, 1)).center();
    }
    bool dropOnTable(const std::vector<std::string>& paths, int row) {
        return dropsupport::sendDrop(app.table->viewport(), files(paths).get(), tableRow(row));
    }
    QPoint drawerRow(int row) const { return drawer->visualRect(drawer->model()->index(row, 0)).center(); }
    // The gap just below a drawer row.
    QPoint drawerGapBelow(int row) const {
        return drawer->visualRect(drawer->model()->index(row, 0)).bottomLeft() + QPoint(5, -1);
    }
    // A box of the preferences, clicked as the user does.
    void setBox(const char* name, bool on) {
        auto* box = app.windows->prefWindow->findChild<QCheckBox*>(name);
        ASSERT_NE(box, nullptr) << name;
        if (box->isChecked() != on) box->click();
        ASSERT_EQ(box->isChecked(), on) << name;
    }
    bool dropOnDrawer(const std::vector<std::string>& paths, QPoint at) {
        const bool taken = dropsupport::sendDrop(drawer->viewport(), files(paths).get(), at);
        drawer->reload();
        return taken;
    }
    appsupport::StartedApp started;
    tarnolux::TarnoluxApp& app;
    tarnolux::TRNDrawerView* drawer = nullptr;
};

} // namespace

TEST(AppDrop, FoldersListsAndArchivesDroppedOntoTheTableJoinTheShownPlaylist) {
    TempFolder folder;
    const std::string dropped = folder.file("dropped");
    copyModule(folder, "dropped/TDZ3.MOD", "mod/TDZ3.MOD");
    copyModule(folder, "dropped/deeper/Monday.mod", "mod/Monday.mod");
    folder.write("dropped/notes.txt", {'h', 'i'});
    const std::string list = folder.file("list.m3u");
    std::ofstream(list) << "#EXTM3U\n#EXTINF:12,From The List\n" << testdata("modules/it/stereo.it") << "\n";
    const std::string music = folder.file("music");
    fs::create_directories(music);
    {
        DropApp d(folder);
        auto& app = d.app;
        for (const char* name : {"mod/ponylips.mod", "xm/stereo.xm"})
            app.player.addeintragtotable(testdata(std::string("modules/") + name), -1, "");
        app.table->reloadTable();
        d.setBox("subdir", false);
        ASSERT_FALSE(app.player.subdir);

        // A folder (its subfolder left alone) and a module onto the second row: both in front of it,
        // in the order dropped.
        EXPECT_TRUE(d.dropOnTable({dropped, testdata("modules/mod/fairli.mod")}, 1));
        EXPECT_EQ(fileNames(app.player.record),
                  (Names{"ponylips.mod", "TDZ3.MOD", "fairli.mod", "stereo.xm"}));
        EXPECT_EQ(app.table->playlistModel()->rowCount(), 4);

        // A list, dropped while the search field filters the table: the filter goes off and the
        // list's tracks come at the end, named as the list says.
        app.window->searchField->setText("pony");
        ASSERT_EQ(app.table->playlistModel()->rowCount(), 1);
        EXPECT_TRUE(d.dropOnTable({list}, 0));
        EXPECT_FALSE(app.player.search);
        EXPECT_TRUE(app.window->searchField->text().isEmpty());
        EXPECT_EQ(app.table->playlistModel()->rowCount(), 5);
        ASSERT_EQ(app.player.record.size(), 5u);
        EXPECT_EQ(app.player.record[4].tbcol1, "stereo.it");
        EXPECT_EQ(app.player.record[4].tbcol2, "From The List");

        // An archive with both unpacking boxes on: its module, kept in the music folder.
        app.player.musicFolder = app.settings.TextMusicPlace = music;
        d.setBox("checkunzip", true);
        d.setBox("checkusemusic", true);
        EXPECT_TRUE(d.dropOnTable({testdata("archives/zipdata1.zip")}, -1));
        ASSERT_EQ(app.player.record.size(), 7u);
        EXPECT_EQ(app.player.record[5].tbcol1, "07.it");
        EXPECT_EQ(app.player.record[6].tbcol1, "11.it");
        for (size_t i : {5, 6}) {
            EXPECT_EQ(app.player.record[i].tbcol3.rfind(music, 0), 0u) << app.player.record[i].tbcol3;
            EXPECT_TRUE(fs::is_regular_file(app.player.record[i].fullPath()));
        }
        EXPECT_EQ(app.player.main_record.size(), 7u);

        // With subfolders on, the folder's deeper module comes too.
        d.setBox("subdir", true);
        d.setBox("checkunzip", false);
        d.setBox("checkusemusic", false);
        const std::string other = folder.file("other");
        copyModule(folder, "other/deeper/Monday.mod", "mod/Monday.mod");
        EXPECT_TRUE(d.dropOnTable({other}, -1));
        EXPECT_EQ(app.player.record.back().tbcol1, "Monday.mod");
        EXPECT_EQ(app.player.record.size(), 8u);
    }
    // What was dropped is there at the next start.
    appsupport::StartedApp again(folder);
    EXPECT_EQ(fileNames(again.app->player.main_record),
              (Names{"ponylips.mod", "TDZ3.MOD", "fairli.mod", "stereo.xm", "stereo.it", "07.it", "11.it",
                     "Monday.mod"}));
}

TEST(AppDrop, TheSmartListsAndDownloadsRefuseDroppedFiles) {
    TempFolder folder;
    DropApp d(folder);
    auto& app = d.app;
    app.player.addeintragtotable(testdata("modules/mod/ponylips.mod"), -1, "");
    const struct {
        const char* playlist;
        size_t shown;
    } cases[] = {{"Most Played", 0}, {"Last Played", 0}, {"Last Added", 1}, {"Downloads", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.playlist);
        app.player.switchToPlaylistWithName(c.playlist);
        ASSERT_EQ(app.player.active_playlist, c.playlist);
        EXPECT_FALSE(d.dropOnTable({testdata("modules/xm/stereo.xm")}, -1));
        EXPECT_EQ(app.player.record.size(), c.shown);
    }
    EXPECT_EQ(app.player.main_record.size(), 1u);
}

TEST(AppDrop, FoldersAndFilesDroppedOntoTheDrawer) {
    TempFolder folder;
    const std::string chiptunes = folder.file("Chiptunes");
    copyModule(folder, "Chiptunes/TDZ3.MOD", "mod/TDZ3.MOD");
    copyModule(folder, "Chiptunes/more/deeper/Monday.mod", "mod/Monday.mod");
    {
        DropApp d(folder);
        auto& app = d.app;
        d.setBox("subdir", false);
        app.drawer.addPlaylist("Mix", false);
        d.drawer->reload();
        ASSERT_EQ(d.drawer->count(), 6);

        // Between two rows: a new playlist of the folder's modules from every depth, shown.
        EXPECT_TRUE(d.dropOnDrawer({chiptunes}, d.drawerGapBelow(5)));
        ASSERT_EQ(d.drawer->count(), 7);
        EXPECT_EQ(d.drawer->item(6)->text(), "Chiptunes");
        EXPECT_EQ(app.player.active_playlist, "Chiptunes");
        EXPECT_EQ(fileNames(app.player.record), (Names{"TDZ3.MOD", "Monday.mod"}));
        EXPECT_EQ(app.table->playlistModel()->rowCount(), 2);

        // Onto "Mix": the folder's modules and a file join it, and it is shown.
        EXPECT_TRUE(d.dropOnDrawer({chiptunes, testdata("modules/xm/stereo.xm")}, d.drawerRow(5)));
        EXPECT_EQ(app.player.active_playlist, "Mix");
        EXPECT_EQ(fileNames(app.player.record), (Names{"TDZ3.MOD", "Monday.mod", "stereo.xm"}));

        // The smart lists refuse; the library takes files.
        for (int row : {1, 2, 3}) {
            SCOPED_TRACE(row);
            EXPECT_FALSE(d.dropOnDrawer({testdata("modules/it/stereo.it")}, d.drawerRow(row)));
        }
        EXPECT_EQ(app.player.active_playlist, "Mix");
        EXPECT_TRUE(d.dropOnDrawer({testdata("modules/it/stereo.it")}, d.drawerRow(0)));
        EXPECT_EQ(app.player.active_playlist, "Main Library");
        EXPECT_EQ(app.player.record.back().tbcol1, "stereo.it");
    }
    appsupport::StartedApp again(folder);
    auto& app = *again.app;
    EXPECT_EQ(fileNames(tarnolux::loadPlaylist(app.defaults, "Chiptunes")),
              (Names{"TDZ3.MOD", "Monday.mod"}));
    EXPECT_EQ(fileNames(tarnolux::loadPlaylist(app.defaults, "Mix")),
              (Names{"TDZ3.MOD", "Monday.mod", "stereo.xm"}));
    // Every module dropped anywhere is in the library.
    EXPECT_EQ(fileNames(app.player.main_record), (Names{"TDZ3.MOD", "Monday.mod", "stereo.xm", "stereo.it"}));
}

// Web addresses dropped onto the table and onto a playlist in the drawer: each is downloaded
// into that playlist, which is shown and plays it.
TEST(AppDrop, WebAddressesDroppedAreDownloadedIntoTheirPlaylistAndPlay) {
    HttpTestServer server;
    for (const char* name : {"fairli.mod", "ponylips.mod"}) {
        const auto bytes = testsupport::readAll(testdata(std::string("modules/mod/") + name));
        server.answer(std::string("/m/") + name, {200, std::string(bytes.begin(), bytes.end()), true, {}});
    }
    TempFolder folder;
    DropApp d(folder);
    auto& app = d.app;
    const auto web = [&](const char* name) {
        auto data = std::make_unique<QMimeData>();
        data->setUrls({QUrl(QString::fromStdString(server.url(std::string("/m/") + name)))});
        return data;
    };
    const auto playing = [&](const char* name) {
        return appsupport::waitFor(
            [&] { return app.player.isactivemodFile() && app.transport.currentPlayingObj == name; }, 10000);
    };
    app.drawer.addPlaylist("Mix", false);
    d.drawer->reload();
    ASSERT_EQ(app.player.active_playlist, "Mix");

    EXPECT_TRUE(dropsupport::sendDrop(app.table->viewport(), web("fairli.mod").get(), d.tableRow(-1)));
    ASSERT_TRUE(playing("fairli.mod"));
    EXPECT_EQ(app.player.active_playlist, "Mix");
    EXPECT_EQ(fileNames(app.player.record), (Names{"fairli.mod"}));
    app.transport.stop();

    // From the library onto "Mix" in the drawer.
    app.drawer.loadPlaylistWithName("Main Library");
    d.drawer->reload();
    EXPECT_TRUE(dropsupport::sendDrop(d.drawer->viewport(), web("ponylips.mod").get(), d.drawerRow(5)));
    ASSERT_TRUE(playing("ponylips.mod"));
    EXPECT_EQ(app.player.active_playlist, "Mix");
    EXPECT_EQ(fileNames(app.player.record), (Names{"fairli.mod", "ponylips.mod"}));
    EXPECT_EQ(fileNames(app.player.main_record), (Names{"fairli.mod", "ponylips.mod"}));
    EXPECT_EQ(server.paths(), (std::vector<std::string>{"/m/fairli.mod", "/m/ponylips.mod"}));
    app.transport.stop();
}
