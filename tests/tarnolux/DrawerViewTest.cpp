/*
 * Drives the playlist drawer's view with keys, buttons, the smart-list sheet and drag and drop,
 * and checks the effects on the player's active playlist and on the stored defaults. The fixture
 * builds a PlaylistDrawer over a test table's player, opens a DrawerPanel whose view reads the
 * table's model, and replaces the name prompt so that tests pick the answer. Five fixed rows come
 * first (the library, three smart lists, "Downloads"), and the user's playlists follow from row 5.
 * Drops are sent through dropsupport::sendDrop at points worked out from each row's rectangle.
 */
#include "DrawerPanel.h"
#include "DropSupport.h"
#include "Localizable.h"
#include "PlaylistStore.h"
#include "SmartListSheet.h"
#include "TableSupport.h"

#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using tarnolux::PlaylistDrawer;
using tarnolux::TRNDrawerView;

namespace {

using Names = std::vector<std::string>;

struct DrawerView : ::testing::Test {
    DrawerView() {
        // awake() runs before the panel is built, so the view starts with the drawer's five rows.
        drawer.awake();
        panel = std::make_unique<tarnolux::DrawerPanel>(drawer);
        view = panel->view();
        view->setRecordSource(&lib.model);
        // Logs the dialog title and the current name joined by ':', and returns answer, which
        // tests set before each prompt.
        view->askName = [this](const QString& title, const QString&, const QString&, const QString& name) {
            asked.push_back(title + ":" + name);
            return std::optional<QString>(answer);
        };
        panel->resize(200, 400);
        panel->show();
    }
    void addRows(const Names& names) {
        // Each playlist is added with false and the view is reloaded once after them all, so the
        // view is not refreshed for each addition.
        for (const std::string& name : names) drawer.addPlaylist(name, false);
        view->reload();
    }
    // A drop at a row's middle (on it), its top edge (above it), or below the last row (-1).
    enum class At { On, Above };
    QPoint point(int row, At at = At::On) const {
        // A point 2 px above the viewport's bottom lies below the last row only while the rows do
        // not fill the 400 px panel.
        if (row < 0) return QPoint(10, view->viewport()->height() - 2);
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        return at == At::On ? rect.center() : QPoint(rect.center().x(), rect.top() + 1);
    }
    bool drop(QMimeData* data, QPoint at) { return dropsupport::sendDrop(view->viewport(), data, at); }
    bool dropRow(int from, QPoint at) {
        // rowMimeData is null for the fixed rows, so dropRow then returns false without sending
        // anything.
        std::unique_ptr<QMimeData> data(view->rowMimeData(from));
        return data && drop(data.get(), at);
    }
    Names shownRows() const {
        Names names;
        for (int i = 0; i < view->count(); ++i) names.push_back(view->item(i)->text().toStdString());
        return names;
    }
    QPushButton* button(const char* name) const { return panel->findChild<QPushButton*>(name); }

    tablesupport::Table lib;
    PlaylistDrawer drawer{lib.player};
    std::unique_ptr<tarnolux::DrawerPanel> panel;
    TRNDrawerView* view = nullptr;
    std::vector<QString> asked;
    QString answer = "Mine";
};

TEST_F(DrawerView, KeysAddRenameShowAndDelete) {
    ASSERT_EQ(view->count(), 5);
    // The "n" key prompts with the title "Add Playlist" and an empty name. The new row 5 becomes
    // current and the active playlist.
    QTest::keyClicks(view, "n");
    ASSERT_EQ(asked, std::vector<QString>{"Add Playlist:"});
    ASSERT_EQ(view->count(), 6);
    EXPECT_EQ(view->item(5)->text(), "Mine");
    EXPECT_EQ(view->currentRow(), 5);
    EXPECT_EQ(lib.player.active_playlist, "Mine");

    // Return on row 2 does nothing; on a user row it renames.
    view->setCurrentRow(2);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(asked.size(), 1u);
    view->setCurrentRow(5);
    answer = "Yours";
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(asked.back(), "Rename Playlist:Mine");
    EXPECT_EQ(view->item(5)->text(), "Yours");
    EXPECT_EQ(lib.player.active_playlist, "Yours");

    view->setCurrentRow(0);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(lib.player.active_playlist, "Main Library");
    // Delete on the library row keeps all 6 rows. Deleting row 5 then makes row 4 current.
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(view->count(), 6);
    view->setCurrentRow(5);
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(view->count(), 5);
    EXPECT_EQ(view->currentRow(), 4);
}

TEST_F(DrawerView, RowImagesTooltipAndButtons) {
    addRows({"Chiptunes"});
    EXPECT_EQ(view->toolTip().toStdString(), tarnolux::localizedString("SidebarTooltip"));
    // Row 0 has the main image, rows 1 to 4 (smart lists and Downloads) share playlistintel, and
    // user rows use playlistnormal.
    const Names images = {"playlistmain",  "playlistintel", "playlistintel",
                          "playlistintel", "playlistintel", "playlistnormal"};
    for (int row = 0; row < view->count(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(view->item(row)->data(TRNDrawerView::ImageRole).toString().toStdString(),
                  images[size_t(row)]);
        EXPECT_EQ(view->item(row)->icon().actualSize(QSize(64, 64)), QSize(16, 16));
        EXPECT_TRUE(view->item(row)->toolTip().isEmpty()); // the drawer's own tooltip shows
    }
    // Three images, each its own.
    const auto pixels = [this](int row) { return view->item(row)->icon().pixmap(16, 16).toImage(); };
    EXPECT_NE(pixels(0), pixels(1));
    EXPECT_NE(pixels(1), pixels(5));
    // Rows 1 and 4 share one image, which differs from both the main image and the plain one.
    EXPECT_EQ(pixels(1), pixels(4));

    // "Downloads" renamed is a plain playlist.
    view->setCurrentRow(4);
    answer = "Fetched";
    view->renamePlaylist();
    // Once renamed, the former "Downloads" row shows the plain image.
    EXPECT_EQ(view->item(4)->data(TRNDrawerView::ImageRole).toString(), "playlistnormal");

    // Settings serve rows 1-4, delete the user's playlists.
    for (int row : {0, 1, 4, 5}) {
        SCOPED_TRACE(row);
        view->setCurrentRow(row);
        EXPECT_EQ(button("buttonInfo")->isEnabled(), row >= 1 && row <= 4);
        EXPECT_EQ(button("buttonDelete")->isEnabled(), row == 5);
    }
}

TEST_F(DrawerView, SmartListSheetReadsAndWritesItsKeys) {
    // The sheet opens for row 1 as a window-modal child found under the view's window. The close
    // lambda flushes deferred deletes so that a closed sheet is gone before the next findChild.
    const auto openSheet = [this]() -> tarnolux::SmartListSheet* {
        view->setCurrentRow(1);
        button("buttonInfo")->click();
        auto* sheet = view->window()->findChild<tarnolux::SmartListSheet*>();
        if (sheet) {
            EXPECT_TRUE(sheet->isVisible());
            EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        }
        return sheet;
    };
    const auto field = [](QWidget* sheet, const char* name) { return sheet->findChild<QSpinBox*>(name); };
    const auto close = [](tarnolux::SmartListSheet* sheet, const char* button) {
        sheet->findChild<QPushButton*>(button)->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    tarnolux::SmartListSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    // With nothing stored, the three fields show 20, 21 and 21.
    EXPECT_EQ(field(sheet, "countTracks")->value(), 20);
    EXPECT_EQ(field(sheet, "countDays")->value(), 21);
    EXPECT_EQ(field(sheet, "countDaysAdded")->value(), 21);
    field(sheet, "countTracks")->setValue(5);
    field(sheet, "countDays")->setValue(7);
    field(sheet, "countDaysAdded")->setValue(90);
    close(sheet, "apply_change");
    // Apply writes each field to its own defaults key.
    EXPECT_EQ(lib.defaults.integerForKey("Most_Wanted_Count"), 5);
    EXPECT_EQ(lib.defaults.integerForKey("Last_Played_Count"), 7);
    EXPECT_EQ(lib.defaults.integerForKey("Last_Added_Count"), 90);

    // The stored values come back; cancelling keeps them.
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(field(sheet, "countTracks")->value(), 5);
    EXPECT_EQ(field(sheet, "countDays")->value(), 7);
    EXPECT_EQ(field(sheet, "countDaysAdded")->value(), 90);
    field(sheet, "countTracks")->setValue(1);
    close(sheet, "cancel_change");
    EXPECT_EQ(lib.defaults.integerForKey("Most_Wanted_Count"), 5);
    EXPECT_EQ(view->window()->findChild<tarnolux::SmartListSheet*>(), nullptr);
}

TEST_F(DrawerView, DraggedRowsMoveAndTheOrderSurvivesARestart) {
    addRows({"A", "B", "C", "D"}); // rows 5-8; D shown
    // The library and the smart lists stay; "Downloads" and the user's rows move.
    for (int row : {0, 1, 2, 3}) EXPECT_EQ(view->rowMimeData(row), nullptr);

    // Row 5 (A), dropped on the top edge of row 8, lands just before D. D stays current and active
    // even though rows moved under it.
    EXPECT_TRUE(dropRow(5, point(8, At::Above)));
    EXPECT_EQ(shownRows(), (Names{"Main Library", "Most Played", "Last Played", "Last Added", "Downloads",
                                  "B", "C", "A", "D"}));
    EXPECT_EQ(view->currentRow(), 8); // D is still the one shown
    EXPECT_EQ(lib.player.active_playlist, "D");
    const auto rowsFrom4 = [this] {
        const Names rows = shownRows();
        return Names(rows.begin() + 4, rows.end());
    };
    EXPECT_TRUE(dropRow(4, point(-1))); // below the last row
    EXPECT_EQ(rowsFrom4(), (Names{"B", "C", "A", "D", "Downloads"}));
    EXPECT_TRUE(dropRow(8, point(5))); // onto a row: above it
    EXPECT_EQ(rowsFrom4(), (Names{"B", "Downloads", "C", "A", "D"}));

    // Refused: above the fixed rows, and a drag the rows have changed under.
    std::unique_ptr<QMimeData> stale(view->rowMimeData(6));
    // Each of these points lies in the fixed area: above row 1, on row 2, above row 3 and above
    // row 4 (the last still fixed while Downloads sits further down).
    for (QPoint at : {point(1, At::Above), point(2), point(3, At::Above), point(4, At::Above)})
        EXPECT_FALSE(dropRow(6, at));
    EXPECT_TRUE(dropRow(4, point(-1)));
    // The stale data is refused, so the order stays as the previous move left it.
    EXPECT_FALSE(drop(stale.get(), point(5, At::Above)));
    EXPECT_EQ(rowsFrom4(), (Names{"Downloads", "C", "A", "D", "B"}));
    const Names last = shownRows();

    // A new start reads the same order.
    mac::UserDefaults reopened(lib.folder.file("config/tarnolux/tarnolux.plist"));
    tarnolux::modplayer player;
    player.defaults = &reopened;
    PlaylistDrawer again(player);
    again.awake();
    EXPECT_EQ(again.rows(), last);
}

TEST_F(DrawerView, RecordsFromTheTableJoinTheTargetOnce) {
    addRows({"A", "B"}); // rows 5 and 6
    drawer.selectRow(0);
    // Shows the library, so the table's rows are all the library's files.
    drawer.loadplaylist();
    lib.addFiles({"apple.mod", "mango.mod", "zebra.mod"});
    const auto dragged = [this](std::vector<int> rows) {
        QModelIndexList indexes;
        // Column 1 of rows 0 and 2 selects apple.mod and zebra.mod.
        for (int row : rows) indexes.push_back(lib.model.index(row, 1));
        return std::unique_ptr<QMimeData>(lib.model.mimeData(indexes));
    };
    const auto stored = [this](const std::string& name) {
        return lib.names(tarnolux::loadPlaylist(lib.defaults, name));
    };

    auto data = dragged({0, 2});
    // Refused: the library, the smart lists, "Downloads" and below the rows.
    for (QPoint at : {point(0), point(1), point(4), point(-1)}) EXPECT_FALSE(drop(data.get(), at));
    EXPECT_TRUE(drop(data.get(), point(5)));
    EXPECT_TRUE(drop(data.get(), point(5))); // twice: nothing doubles
    EXPECT_EQ(stored("A"), (Names{"apple.mod", "zebra.mod"}));
    // The library still shows them all and stays where it was.
    EXPECT_EQ(lib.shownNames(), (Names{"apple.mod", "mango.mod", "zebra.mod"}));
    EXPECT_EQ(lib.player.active_playlist, "Main Library");
    EXPECT_EQ(view->currentRow(), 0);

    // From the shown A onto B's top edge (retargeted onto B), then back onto A itself.
    drawer.selectRow(5);
    drawer.loadplaylist();
    // Reloading makes the table show A's rows, so rows 0 and 1 are A's two files.
    lib.table->reloadTable();
    data = dragged({0, 1});
    // A top edge of a user row counts as a drop onto that row, so the files join B.
    EXPECT_TRUE(drop(data.get(), point(6, At::Above)));
    EXPECT_EQ(stored("B"), (Names{"apple.mod", "zebra.mod"}));
    data = dragged({1});
    // Dropping a file of A back onto A adds nothing, and the shown list keeps its two files.
    EXPECT_TRUE(drop(data.get(), point(5)));
    EXPECT_EQ(lib.shownNames(), (Names{"apple.mod", "zebra.mod"}));
    // Saving the shown A writes the same two names that the store already had.
    lib.player.savecurrentplaylist();
    EXPECT_EQ(stored("A"), (Names{"apple.mod", "zebra.mod"}));
}

} // namespace
