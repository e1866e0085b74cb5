// The playlist table: its columns and cell texts, row images, sizes, selection and highlighted
// column kept per playlist, drags and drops, copy, the columns menu and type-to-select.

#include "TableSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

using tablesupport::Table;
using tarnolux::PlaylistTable;
using tarnolux::PlaylistTableModel;
using tarnolux::TrackRecord;

// Drives a real PlaylistTable through the tablesupport::Table fixture. The fixture bundles the
// table, its model, the player with its record vectors, a window that records beeps, drawer title
// and summary, stored defaults and a folder of test files. Each test changes player state or calls
// table methods, then reads the results back through cell texts, model roles, header state, the
// clipboard and the player's records. Switching playlists by name swaps the shown records and each
// playlist's own selection and highlighted column. Every test builds its own fixture.
TEST(PlaylistTable, ColumnsShowTheRecordAsPlainText) {
    Table t;
    const auto& ids = tarnolux::playlistColumnIdentifiers();
    // The identifier order fixes the column indices used below: tbcol2 is column 2 and
    // tbcol_tracker is column 6, which the menu data 56 relies on.
    EXPECT_EQ(ids, (std::vector<std::string>{"tbcolImage", "tbcol1", "tbcol2", "tbcol4", "tbcol5", "tbcol6",
                                             "tbcol_tracker", "tbcol_size", "tbcol_length", "tbcol3"}));
    TrackRecord record;
    record.tbcol1 = "<b>bold</b>.mod";
    record.tbcol2 = "<img src=x>&amp; title";
    record.tbcol3 = QDir::homePath().toStdString() + "/Music";
    record.tbcol4 = "12";
    record.tbcol_size = 1047552;
    record.tbcol_length = 15876000;
    record.tbcol_tracker = "Protracker";
    t.player.record = {record};
    t.table->reloadTable();
    // Markup-like names and titles come back verbatim, so cells carry plain text rather than rich
    // text.
    EXPECT_EQ(t.cell(0, "tbcol1"), "<b>bold</b>.mod");
    EXPECT_EQ(t.cell(0, "tbcol2"), "<img src=x>&amp; title");
    // A path under the home folder shows ~ in place of the home path.
    EXPECT_EQ(t.cell(0, "tbcol3"), "~/Music");
    EXPECT_EQ(t.cell(0, "tbcol4"), "12");
    EXPECT_EQ(t.cell(0, "tbcol_size"), "1.0 MB");
    EXPECT_EQ(t.cell(0, "tbcol_length"), "1:30");
    EXPECT_EQ(t.cell(0, "tbcol_tracker"), "Protracker");
    // An unset field gives an empty cell.
    EXPECT_EQ(t.cell(0, "tbcol6"), "");
    for (const char* right : {"tbcol4", "tbcol_size", "tbcol_length"})
        EXPECT_TRUE(t.model.data(t.model.index(0, t.table->columnOf(right)), Qt::TextAlignmentRole).toInt() &
                    Qt::AlignRight)
            << right;
    // Column 2 is tbcol2 by the identifier list: a text column, left aligned, unlike the
    // right-aligned numeric columns above.
    EXPECT_TRUE(t.model.data(t.model.index(0, 2), Qt::TextAlignmentRole).toInt() & Qt::AlignLeft);
    t.table->setHideExtensions(true);
    // Hiding the .mod extension leaves the rest of the name untouched, markup included.
    EXPECT_EQ(t.cell(0, "tbcol1"), "<b>bold</b>");
    record.tbcol_length = 0;
    // No reloadTable here, so the n/a text relies on cells reading player.record at the moment
    // they are queried.
    t.player.record = {record};
    EXPECT_EQ(t.cell(0, "tbcol_length"), "n/a");
}

TEST(PlaylistTable, DatesNameTheNearDays) {
    // A fixed locale and a fixed day keep the expected texts independent of where and when the
    // test runs.
    const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
    const QDate today(2026, 12, 15);
    const QTime time(14, 5);
    const QString at = locale.toString(time, QLocale::ShortFormat);
    EXPECT_EQ(tarnolux::dateText(QDateTime(today, time), today, locale), "Today, " + at);
    EXPECT_EQ(tarnolux::dateText(QDateTime(today.addDays(-1), time), today, locale), "Yesterday, " + at);
    EXPECT_EQ(tarnolux::dateText(QDateTime(today.addDays(1), time), today, locale), "Tomorrow, " + at);
    // Two days away has no name and falls back to the locale's short date followed by the time.
    EXPECT_EQ(tarnolux::dateText(QDateTime(today.addDays(-2), time), today, locale),
              locale.toString(today.addDays(-2), QLocale::ShortFormat) + " " + at);
}

TEST(PlaylistTable, RowImagesTellFilesWebRowsMissingFilesAndThePlayingRow) {
    Table t;
    t.addFiles({"here.mod", "http_remix.mod"});
    // Row 2 is a web address. Row 3 is a file path added without addFiles, and it reads as an
    // error.
    t.player.addeintragtotable("http://example.org/mods/song.mod", -1, "");
    t.player.addeintragtotable(t.folder.file("missing.mod"), -1, "");
    t.table->reloadTable();
    const int role = PlaylistTableModel::RowImageRole;
    EXPECT_EQ(t.cell(0, "tbcolImage", role), "file");
    EXPECT_EQ(t.cell(1, "tbcolImage", role), "file"); // "http" in a file name is no address
    EXPECT_EQ(t.cell(2, "tbcolImage", role), "http");
    EXPECT_EQ(t.cell(3, "tbcolImage", role), "error");
    // The playing row, in its own playlist or the library.
    t.model.setPlaying(t.folder.file("here.mod"), "Mine");
    // A file playing from the Mine playlist still marks its row in the library.
    EXPECT_EQ(t.cell(0, "tbcolImage", role), "current");
    t.model.setPlaying(t.folder.file("here.mod"), "Main Library");
    t.player.switchToPlaylistWithName("Other");
    t.player.record = t.player.main_record;
    // The reverse does not hold: when the file plays from the library, its row in Other shows a
    // plain file image.
    EXPECT_EQ(t.cell(0, "tbcolImage", role), "file");
}

TEST(PlaylistTable, IconSizeSetsTheImageColumnAndRowHeight) {
    Table t;
    t.addFiles({"a.mod"});
    const int image = t.table->columnOf("tbcolImage");
    // One text line is the font height plus one pixel, and rows never get shorter than that.
    const int line = QFontMetrics(t.table->font()).height() + 1;
    // At the default icon size the image column is hidden and gives no picture.
    EXPECT_TRUE(t.table->isColumnHidden(image));
    EXPECT_FALSE(t.model.data(t.model.index(0, image), Qt::DecorationRole).isValid());
    t.table->setIconSize(48);
    EXPECT_FALSE(t.table->isColumnHidden(image));
    EXPECT_EQ(t.table->columnWidth(image), 48);
    EXPECT_EQ(t.table->verticalHeader()->defaultSectionSize(), std::max(48, line));
    EXPECT_EQ(t.model.data(t.model.index(0, image), Qt::DecorationRole).value<QPixmap>().width(), 48);
    t.table->setIconSize(4);
    // An icon of 4 is smaller than a text line, so the row height falls back to the line.
    EXPECT_EQ(t.table->verticalHeader()->defaultSectionSize(), line);
}

TEST(PlaylistTable, EachPlaylistKeepsItsRowAndHighlightedColumn) {
    Table t;
    t.addFiles({"a.mod", "b.mod", "c.mod"});
    // Mine holds c.mod then a.mod, so it shows two rows.
    tarnolux::storePlaylist(t.defaults, "Mine", {t.player.main_record[2], t.player.main_record[0]});
    t.table->selectRow(2);
    t.table->setHighlightedColumn("tbcol2");
    // Highlighting a column shows the sort indicator on it, and tbcol2 is section 2.
    EXPECT_TRUE(t.table->horizontalHeader()->isSortIndicatorShown());
    EXPECT_EQ(t.table->horizontalHeader()->sortIndicatorSection(), 2);
    t.player.switchToPlaylistWithName("Mine");
    // A playlist shown for the first time selects its first row and has no highlighted column.
    EXPECT_EQ(t.table->selectedRow(), 0);
    EXPECT_EQ(t.table->highlightedColumn(), "");
    EXPECT_FALSE(t.table->horizontalHeader()->isSortIndicatorShown());
    EXPECT_EQ(t.model.rowCount(), 2);
    EXPECT_EQ(t.window.drawer, "Mine");
    EXPECT_EQ(t.window.summary.substr(0, 9), "2 tracks,");
    t.table->selectRow(1);
    t.player.switchToPlaylistWithName("Main Library");
    // Switching back restores each playlist's own selected row and highlighted column.
    EXPECT_EQ(t.table->selectedRow(), 2);
    EXPECT_EQ(t.table->highlightedColumn(), "tbcol2");
    t.player.switchToPlaylistWithName("Mine");
    EXPECT_EQ(t.table->selectedRow(), 1);
}

TEST(PlaylistTable, HeaderClicksSortAndKeepThePlayingRowMarked) {
    Table t;
    t.addFiles({"b.mod", "C.mod", "a.mod"});
    // The table must be shown with a size so the header sections have positions the clicks can
    // hit.
    t.table->resize(900, 300);
    t.table->show();
    QHeaderView* header = t.table->horizontalHeader();
    // Clicks the middle of the column's header section.
    const auto click = [&](const std::string& column) {
        const int section = t.table->columnOf(column);
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    const int role = PlaylistTableModel::RowImageRole;
    // a.mod is third in insertion order and is the playing file.
    t.model.setPlaying(t.folder.file("a.mod"), "Main Library");
    EXPECT_EQ(t.cell(2, "tbcolImage", role), "current");

    click("tbcol1");
    // Names sort regardless of case, so C.mod follows b.mod, and the library's stored order is
    // rewritten to match.
    EXPECT_EQ(t.shownNames(), (std::vector<std::string>{"a.mod", "b.mod", "C.mod"}));
    EXPECT_EQ(t.names(t.player.main_record), t.shownNames());
    EXPECT_EQ(t.cell(0, "tbcol1"), "a.mod");
    // The playing mark follows a.mod to its new row instead of staying on row 2.
    EXPECT_EQ(t.cell(0, "tbcolImage", role), "current");
    EXPECT_EQ(t.cell(2, "tbcolImage", role), "file");
    EXPECT_EQ(t.table->highlightedColumn(), "tbcol1");
    EXPECT_EQ(header->sortIndicatorSection(), t.table->columnOf("tbcol1"));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    // A second click on the same column reverses the order.
    click("tbcol1");
    EXPECT_EQ(t.shownNames(), (std::vector<std::string>{"C.mod", "b.mod", "a.mod"}));
    EXPECT_EQ(t.cell(2, "tbcolImage", role), "current");
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // The image column does not sort and leaves the indicator where it was.
    t.table->setIconSize(32);
    // setIconSize(32) just above makes the image column visible, so it can be clicked.
    click("tbcolImage");
    EXPECT_EQ(t.shownNames(), (std::vector<std::string>{"C.mod", "b.mod", "a.mod"}));
    EXPECT_EQ(header->sortIndicatorSection(), t.table->columnOf("tbcol1"));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // The sort menu: the highlighted column checked, hidden columns unavailable.
    t.table->setColumnHidden(t.table->columnOf("tbcol_size"), true);
    // updateSortMenu refreshes the checked and enabled states after the column was hidden.
    t.table->updateSortMenu();
    for (QAction* item : t.table->sortMenu()->actions()) {
        // Each action's data is 50 plus the column index, mapped back to its identifier here.
        const std::string column = tarnolux::playlistColumnIdentifiers()[size_t(item->data().toInt() - 50)];
        EXPECT_EQ(item->isChecked(), column == "tbcol1") << column;
        EXPECT_EQ(item->isEnabled(), column != "tbcol_size") << column;
    }
    // Nine actions, one fewer than the ten identifiers.
    EXPECT_EQ(t.table->sortMenu()->actions().size(), 9);
    // Choosing the current, descending column from the menu turns it back to ascending.
    t.table->sortColumnFromMenu(50 + t.table->columnOf("tbcol1"));
    EXPECT_EQ(t.shownNames(), (std::vector<std::string>{"a.mod", "b.mod", "C.mod"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST(PlaylistTable, DraggedRowsMoveWithinTheTable) {
    Table t;
    t.addFiles(
        {"0.mod", "1.mod", "2.mod", "3.mod", "4.mod", "5.mod", "6.mod", "7.mod", "8.mod", "9.mod", "10.mod"});
    // Drags rows 5 to 7 through the model's own MIME encoding and drops them before the given row.
    const auto drag = [&](int drop) {
        QModelIndexList rows;
        for (int row : {5, 6, 7}) rows.push_back(t.model.index(row, 1));
        std::unique_ptr<QMimeData> data(t.model.mimeData(rows));
        return t.model.dropMimeData(data.get(), Qt::CopyAction, drop, 0, QModelIndex());
    };
    ASSERT_TRUE(drag(2));
    // The model keeps the dragged records, and after the move they stand above what was row 2.
    EXPECT_EQ(t.names(t.model.getdragdroparray()), (std::vector<std::string>{"5.mod", "6.mod", "7.mod"}));
    EXPECT_EQ(t.shownNames(), (std::vector<std::string>{"0.mod", "1.mod", "5.mod", "6.mod", "7.mod", "2.mod",
                                                        "3.mod", "4.mod", "8.mod", "9.mod", "10.mod"}));
    // In the library the shown order becomes the stored order, and the selection is cleared.
    EXPECT_EQ(t.player.main_record, t.player.record); // the library's order is the shown order
    EXPECT_TRUE(t.table->selectedRows().empty());
    // Rows 5 to 7 now hold 2, 3 and 4. Dropping them at 10 places them just above 10.mod, at rows
    // 7 to 9.
    ASSERT_TRUE(drag(10));
    EXPECT_EQ(t.names(std::vector<TrackRecord>(t.player.record.begin() + 7, t.player.record.begin() + 10)),
              (std::vector<std::string>{"2.mod", "3.mod", "4.mod"}));

    // Not while a search is shown, never onto a smart list, never past the end.
    t.player.search = true;
    t.player.searchrecord = t.player.record;
    EXPECT_FALSE(drag(0));
    t.player.search = false;
    QModelIndexList one{t.model.index(0, 1)};
    std::unique_ptr<QMimeData> data(t.model.mimeData(one));
    // The table has eleven rows, so row 12 is past the end.
    EXPECT_FALSE(t.model.canDropMimeData(data.get(), Qt::CopyAction, 12, 0, QModelIndex()));
    t.player.switchToPlaylistWithName("Most Played");
    EXPECT_FALSE(t.model.canDropMimeData(data.get(), Qt::CopyAction, 0, 0, QModelIndex()));
    // Another table's rows are not ours.
    PlaylistTable other(t.player);
    t.player.switchToPlaylistWithName("Main Library");
    EXPECT_FALSE(other.playlistModel()->canDropMimeData(data.get(), Qt::CopyAction, 0, 0, QModelIndex()));
}

TEST(PlaylistTable, DroppedFilesAndAddressesJoinTheShownPlaylist) {
    Table t;
    t.addFiles({"a.mod", "b.mod"});
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(t.empty("x.mod"))),
                   QUrl::fromLocalFile(QString::fromStdString(t.empty("y.mod")))});
    // Row -1 with a parent index drops onto that row, so the files go in above b.mod, in their
    // given order.
    ASSERT_TRUE(t.model.dropMimeData(&files, Qt::CopyAction, -1, -1, t.model.index(1, 1))); // onto row 1
    EXPECT_EQ(t.shownNames(), (std::vector<std::string>{"a.mod", "x.mod", "y.mod", "b.mod"}));
    EXPECT_EQ(t.model.rowCount(), 4);

    std::vector<std::pair<std::string, std::string>> downloads;
    t.player.downloadFile = [&](const std::string& address, const std::string& playlist) {
        downloads.emplace_back(address, playlist);
    };
    t.player.switchToPlaylistWithName("Downloads");
    // Downloads refuses local files but takes a web address, passing it to downloadFile together
    // with the list's name.
    EXPECT_FALSE(t.model.canDropMimeData(&files, Qt::CopyAction, 0, 0, QModelIndex()));
    QMimeData web;
    web.setUrls({QUrl("https://example.org/mods/song.mod")});
    ASSERT_TRUE(t.model.dropMimeData(&web, Qt::CopyAction, 0, 0, QModelIndex()));
    EXPECT_EQ(downloads, (std::vector<std::pair<std::string, std::string>>{
                             {"https://example.org/mods/song.mod", "Downloads"}}));
    QMimeData text;
    text.setText("just words");
    // Data holding only text and no addresses is refused.
    EXPECT_FALSE(t.model.canDropMimeData(&text, Qt::CopyAction, 0, 0, QModelIndex()));
}

TEST(PlaylistTable, CopyPutsPathsOrNamesOnTheClipboard) {
    Table t;
    t.addFiles({"a.mod", "b.mod"});
    // copy(1) with nothing selected only beeps.
    t.table->copy(1);
    EXPECT_EQ(t.window.beeps, 1); // nothing selected
    t.table->selectAll();
    t.table->copy(2);
    // copy(2) puts one file name per line, each line ending in a newline.
    EXPECT_EQ(QApplication::clipboard()->text(), "a.mod\nb.mod\n");
    t.table->reloadTable();
    // The selection survives reloadTable, and copy(1) then puts the addresses of the selected
    // files.
    t.table->copy(1);
    const QList<QUrl> urls = QApplication::clipboard()->mimeData()->urls();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[1].toLocalFile().toStdString(), t.folder.file("b.mod"));

    // Pasting them into another playlist adds the same records.
    t.player.switchToPlaylistWithName("Other");
    // After pasting into Other, the library still holds two records, so the pasted files match the
    // existing records.
    t.table->paste();
    EXPECT_EQ(t.shownNames(), (std::vector<std::string>{"a.mod", "b.mod"}));
    EXPECT_EQ(t.player.main_record.size(), 2u);
}

TEST(PlaylistTable, FileNamesThatAreNoUtf8CrossDropsAndTheClipboardExactly) {
    Table t;
    const std::string bad = t.empty("zz_bad" + std::string("\xFF\xFE") + "bytes.mod");
    // As a file manager drops it: the name's bytes percent-encoded in the address.
    const QByteArray address = "file://" + QByteArray::fromStdString(bad).toPercentEncoding("/");
    QMimeData files;
    files.setUrls({QUrl::fromEncoded(address)});
    ASSERT_TRUE(t.model.dropMimeData(&files, Qt::CopyAction, -1, -1, QModelIndex()));
    ASSERT_EQ(t.player.record.size(), 1u);
    // The dropped record's path has exactly the bytes of the created file.
    EXPECT_EQ(t.player.record[0].fullPath(), bad);

    // Copied, the address holds the same bytes; pasted into another playlist, it is the same file.
    t.table->reloadTable();
    t.table->selectAll();
    t.table->copy(1);
    const QList<QUrl> urls = QApplication::clipboard()->mimeData()->urls();
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(urls[0].toEncoded().toStdString(), address.toStdString());
    t.player.switchToPlaylistWithName("Other");
    t.table->paste();
    ASSERT_EQ(t.player.record.size(), 1u);
    EXPECT_EQ(t.player.record[0].fullPath(), bad);
    // The library still holds one record, so the pasted address was matched to the existing file.
    EXPECT_EQ(t.player.main_record.size(), 1u);
}

TEST(PlaylistTable, TypingSelectsTheNextRecordWithThatInitial) {
    Table t;
    t.addFiles({"apple.mod", "Banana.mod", "avocado.mod", "Apricot.mod"});
    // Sends a key press with key code 0 and the typed text only.
    const auto type = [&](const QString& key) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
        QApplication::sendEvent(t.table.get(), &press);
    };
    t.table->selectRow(0);
    // From row 0, a skips apple and lands on avocado, then on Apricot.
    type("a");
    EXPECT_EQ(t.table->selectedRow(), 2);
    type("a");
    EXPECT_EQ(t.table->selectedRow(), 3);
    // Upper-case B finds only Banana.
    type("B");
    EXPECT_EQ(t.table->selectedRow(), 1);
    // No name starts with z, so the selection stays and the window beeps once.
    type("z");
    EXPECT_EQ(t.table->selectedRow(), 1);
    EXPECT_EQ(t.window.beeps, 1);
    t.table->jumptokey(43);
    EXPECT_EQ(t.table->selectedRow(), 3);
}

TEST(PlaylistTable, TheColumnsMenuShowsAndHidesColumns) {
    Table t;
    const int type = t.table->columnOf("tbcol_tracker");
    t.table->updateColumnsMenu();
    const QList<QAction*> items = t.table->columnsMenu()->actions();
    // One action per column identifier, the image column included.
    ASSERT_EQ(items.size(), 10);
    // Action data is 50 plus the column index, so 56 is tbcol_tracker.
    EXPECT_EQ(items[6]->data().toInt(), 56);
    EXPECT_TRUE(items[6]->isChecked());
    EXPECT_FALSE(items[0]->isChecked()); // no images at size 0
    // Choosing an item toggles both its column and its check mark.
    t.table->setVisibleColumnFromMenu(56);
    EXPECT_TRUE(t.table->isColumnHidden(type));
    EXPECT_FALSE(items[6]->isChecked());
    t.table->setVisibleColumnFromMenu(56);
    EXPECT_FALSE(t.table->isColumnHidden(type));

    // Widths: kept in the defaults while hidden; the default width when none was kept.
    const int size = t.table->columnOf("tbcol_size");
    // Setting 80 just before hiding gives a known value to store.
    t.table->setColumnWidth(size, 80);
    t.table->setVisibleColumnFromMenu(50 + size);
    EXPECT_EQ(t.defaults.integerForKey("tbcol_size"), 80);
    t.table->setColumnWidth(size, 0);
    // Width 0 before showing checks that the stored 80 is what comes back.
    t.table->setVisibleColumnFromMenu(50 + size);
    EXPECT_EQ(t.table->columnWidth(size), 80);
    // The column is hidden here outside the menu, with width 0. Shown from the menu, it gets the
    // header's default width instead of staying collapsed.
    t.table->setColumnHidden(type, true);
    t.table->setColumnWidth(type, 0);
    t.table->setVisibleColumnFromMenu(56);
    EXPECT_EQ(t.table->columnWidth(type), t.table->horizontalHeader()->defaultSectionSize());
    EXPECT_GT(t.table->columnWidth(type), 0);
}
