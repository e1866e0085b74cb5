// The drawer in the running program: records dragged out of the playlist table onto a playlist
// and rows moved in the drawer are there again at the next start.

#include "AppSupport.h"
#include "AppWindows.h"
#include "DropSupport.h"
#include "MainWindow.h"
#include "PlaylistStore.h"
#include "PlaylistTable.h"
#include "TRNDrawerView.h"

#include <gtest/gtest.h>

#include <QMainWindow>

#include <memory>

using testsupport::TempFolder;

namespace {

using Names = std::vector<std::string>;

tarnolux::TRNDrawerView* startDrawer(tarnolux::TarnoluxApp& app) {
    tarnolux::addPlaylistDrawer(app);
    auto* view = app.windows->playlistWindow->findChild<tarnolux::TRNDrawerView*>();
    if (view) view->window()->resize(800, 500);
    return view;
}

QPoint rowCentre(tarnolux::TRNDrawerView* view, int row) {
    return view->visualRect(view->model()->index(row, 0)).center();
}

Names fileNames(const std::vector<tarnolux::TrackRecord>& records) {
    Names names;
    for (const auto& r : records) names.push_back(r.tbcol1);
    return names;
}

} // namespace

TEST(AppDrawer, TableRecordsAndMovedRowsStayAcrossARestart) {
    TempFolder folder;
    const Names modules = {"ponylips.mod", "stereo.xm", "stereo.it"};
    {
        appsupport::StartedApp started(folder);
        auto& app = *started.app;
        for (const char* path : {"mod/ponylips.mod", "xm/stereo.xm", "it/stereo.it"})
            app.player.addeintragtotable(testsupport::testdata(std::string("modules/") + path), -1, "");
        app.table->reloadTable();
        auto* view = startDrawer(app);
        ASSERT_NE(view, nullptr);
        for (const char* name : {"Mix", "Other"}) app.drawer.addPlaylist(name, false);
        app.drawer.selectRow(0);
        app.drawer.loadplaylist();
        view->reload();
        ASSERT_EQ(fileNames(app.player.record), modules);

        // The second and third records onto "Other" (row 6), all three onto "Mix" (row 5).
        const auto drag = [&](const std::vector<int>& rows) {
            app.table->clearSelection();
            for (int row : rows)
                app.table->selectionModel()->select(app.table->playlistModel()->index(row, 1),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
            return std::unique_ptr<QMimeData>(
                app.table->playlistModel()->mimeData(app.table->selectionModel()->selectedRows()));
        };
        EXPECT_TRUE(dropsupport::sendDrop(view->viewport(), drag({1, 2}).get(), rowCentre(view, 6)));
        EXPECT_TRUE(dropsupport::sendDrop(view->viewport(), drag({0, 1, 2}).get(), rowCentre(view, 5)));
        EXPECT_EQ(fileNames(app.player.record), modules);
        EXPECT_EQ(app.player.active_playlist, "Main Library");

        // "Other" above "Mix".
        std::unique_ptr<QMimeData> row(view->rowMimeData(6));
        EXPECT_TRUE(dropsupport::sendDrop(view->viewport(), row.get(), rowCentre(view, 5)));
    }
    appsupport::StartedApp again(folder);
    auto& app = *again.app;
    auto* view = startDrawer(app);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->count(), 7);
    EXPECT_EQ(view->item(5)->text(), "Other");
    EXPECT_EQ(view->item(6)->text(), "Mix");
    EXPECT_EQ(fileNames(app.player.main_record), modules);
    EXPECT_EQ(fileNames(tarnolux::loadPlaylist(app.defaults, "Mix")), modules);
    EXPECT_EQ(fileNames(tarnolux::loadPlaylist(app.defaults, "Other")), (Names{"stereo.xm", "stereo.it"}));
    // Showing one plays from its records.
    app.drawer.selectRow(6);
    app.drawer.loadplaylist();
    EXPECT_EQ(fileNames(app.player.record), modules);
}
