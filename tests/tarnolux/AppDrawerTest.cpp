// The drawer in the running program: records dragged out of the playlist table onto a playlist
// and rows moved in the drawer are there again at the next start.

#include "AppSupport.h"
#include "AppWindows.h"
#include "DropSupport.h"
#include "MainWindow.h"
#include "PlaylistStore.h"
#include "PlaylistTable.h"
#include "PlaylistTableModel.h"
#include "SmartListSheet.h"
#include "TRNDrawerView.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <chrono>

#include <memory>

using testsupport::TempFolder;

namespace {

using appsupport::Names, appsupport::fileNames;

// Adds the drawer and finds its view in the playlist window, returning nullptr if the view is
// missing. The window is resized to 800×500 so each row has an on-screen rectangle to drop onto or
// click.
tarnolux::TRNDrawerView* startDrawer(tarnolux::TarnoluxApp& app) {
    tarnolux::addPlaylistDrawer(app);
    auto* view = app.windows->playlistWindow->findChild<tarnolux::TRNDrawerView*>();
    if (view) view->window()->resize(800, 500);
    return view;
}

// The centre of a row's rectangle in viewport coordinates, used as the drop or click point.
QPoint rowCentre(tarnolux::TRNDrawerView* view, int row) {
    return view->visualRect(view->model()->index(row, 0)).center();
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
        // The new playlists are appended at rows 5 and 6; row 0 is loaded so the table shows the
        // library.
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
        // Dropping onto the drawer leaves the shown table and the active playlist as they were.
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
    // All seven rows, in their moved order, are read back after the restart.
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

// The smart-list settings changed in the drawer's sheet decide what "Most Played", "Last Played"
// and "Last Added" show from the library the next time they are shown.
TEST(AppDrawer, SmartListSettingsFromTheSheetShapeTheSmartLists) {
    TempFolder folder;
    appsupport::StartedApp started(folder);
    auto& app = *started.app;
    const auto now = std::chrono::system_clock::now();
    const auto daysAgo = [&](int days) { return now - std::chrono::hours(24 * days); };
    // For each library entry: the play count goes to tbcol4, the added time to tbcol5, and the
    // last-played time to tbcol6.
    const struct {
        const char* path;
        const char* count;
        int playedDaysAgo; // -1: never played
        int addedDaysAgo;
    } library[] = {{"mod/ponylips.mod", "5", 20, 40},
                   {"xm/stereo.xm", "9", 22, 10},
                   {"it/stereo.it", "1", 3, 2},
                   {"mod/TDZ3.MOD", "0", -1, 25}};
    for (const auto& l : library)
        app.player.addeintragtotable(testsupport::testdata(std::string("modules/") + l.path), -1, "");
    ASSERT_EQ(app.player.main_record.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        auto& r = app.player.main_record[i];
        r.tbcol4 = library[i].count;
        r.tbcol5 = daysAgo(library[i].addedDaysAgo);
        // TDZ3.MOD is never played, so its tbcol6 is left unset.
        if (library[i].playedDaysAgo >= 0) r.tbcol6 = daysAgo(library[i].playedDaysAgo);
    }
    // The shown records are replaced with the prepared library entries.
    app.player.record = app.player.main_record;
    auto* view = startDrawer(app);
    ASSERT_NE(view, nullptr);
    // Clicks a drawer row and returns the file names of the records then shown.
    const auto show = [&](int row) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(view, row));
        return fileNames(app.player.record);
    };
    const auto settings = [&](int row, int tracks, int played, int added) {
        show(row);
        auto* info = view->window()->findChild<QPushButton*>("buttonInfo");
        ASSERT_NE(info, nullptr);
        ASSERT_TRUE(info->isEnabled());
        info->click();
        auto* sheet = view->window()->findChild<tarnolux::SmartListSheet*>();
        ASSERT_NE(sheet, nullptr);
        sheet->findChild<QSpinBox*>("countTracks")->setValue(tracks);
        sheet->findChild<QSpinBox*>("countDays")->setValue(played);
        sheet->findChild<QSpinBox*>("countDaysAdded")->setValue(added);
        sheet->findChild<QPushButton*>("apply_change")->click();
        // Flushes objects queued with deleteLater, so a later findChild for the sheet cannot
        // return one already applied.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    // The defaults: 20 tracks, 21 days back for both.
    EXPECT_EQ(show(1), (Names{"stereo.xm", "ponylips.mod", "stereo.it"}));
    // "Last Played" with 21 days: stereo.it (3 days) comes before ponylips.mod (20 days);
    // stereo.xm (22 days) is too old, and TDZ3.MOD was never played.
    EXPECT_EQ(show(2), (Names{"stereo.it", "ponylips.mod"}));
    // "Last Added" with 21 days: stereo.it (2 days) and stereo.xm (10 days); TDZ3.MOD (25 days)
    // and ponylips.mod (40 days) are left out.
    EXPECT_EQ(show(3), (Names{"stereo.it", "stereo.xm"}));

    // Row 1, "Most Played", gets 2 tracks and 30 days for both played and added.
    settings(1, 2, 30, 30);
    EXPECT_EQ(app.player.active_playlist, "Most Played");
    EXPECT_EQ(fileNames(app.player.record), (Names{"stereo.xm", "ponylips.mod", "stereo.it"}))
        << "a shown list keeps its content until it is shown again";
    // Showing another list first makes the re-shown lists take the new settings.
    show(0);
    // Capped at 2 by play count: stereo.xm (9) and ponylips.mod (5).
    EXPECT_EQ(show(1), (Names{"stereo.xm", "ponylips.mod"}));
    // Within 30 days: stereo.it (3), ponylips.mod (20) and stereo.xm (22). Three entries despite
    // the count of 2, so the track count limits only "Most Played".
    EXPECT_EQ(show(2), (Names{"stereo.it", "ponylips.mod", "stereo.xm"}));
    // Added within 30 days: stereo.it (2), stereo.xm (10) and TDZ3.MOD (25); ponylips.mod (40) is
    // left out.
    EXPECT_EQ(show(3), (Names{"stereo.it", "stereo.xm", "TDZ3.MOD"}));
    EXPECT_EQ(app.table->playlistModel()->rowCount(), 3);
}
