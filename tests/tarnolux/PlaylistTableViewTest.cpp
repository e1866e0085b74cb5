// The playlist table view: its keys, context menu, drag image and count badge, and the column
// layout kept in the defaults.

#include "DragImage.h"
#include "PlaylistStore.h"
#include "TableSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using tablesupport::Table;
using tarnolux::KVBadge;
using tarnolux::PlaylistTable;

namespace {

// A table whose commands are written down.
struct CommandTable : Table {
    std::vector<std::string> sent;
    bool playing = false;

    CommandTable() {
        table->setCommands(
            {.play = [this] { sent.push_back("play"); },
             .stop = [this] { sent.push_back("stop"); },
             .prev = [this] { sent.push_back("prev"); },
             .next = [this] { sent.push_back("next"); },
             .isPlaying = [this] { return playing; },
             .deleteOnKeyDown = [this](int flag) { sent.push_back("delete " + std::to_string(flag)); }});
        addFiles({"apple.mod", "mango.mod", "zebra.mod", "pear.mod", "kiwi.mod"});
    }
    std::vector<std::string> press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                                   const QString& text = QString()) {
        sent.clear();
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(table.get(), &event);
        return sent;
    }
    QAction* item(const char* name) const { return table->tableMenu()->findChild<QAction*>(name); }
    QPoint rowCentre(int row) const { return table->visualRect(model.index(row, 1)).center(); }
};

using Sent = std::vector<std::string>;

} // namespace

TEST(PlaylistTableView, KeysDriveTheTransportAndSelection) {
    CommandTable t;
    t.table->resize(600, 400);
    t.table->selectRow(0);
    EXPECT_EQ(t.press(Qt::Key_Return), Sent{"play"});
    t.playing = true;
    EXPECT_EQ(t.press(Qt::Key_Return), (Sent{"stop", "play"}));
    EXPECT_EQ(t.press(Qt::Key_Enter), (Sent{"stop", "play"}));
    EXPECT_EQ(t.press(Qt::Key_Space, Qt::NoModifier, " "), Sent{"play"});
    EXPECT_EQ(t.press(Qt::Key_Left), Sent{"prev"});
    EXPECT_EQ(t.press(Qt::Key_Right), Sent{"next"});
    EXPECT_EQ(t.press(Qt::Key_Backspace), Sent{"delete 0"});
    EXPECT_EQ(t.press(Qt::Key_Delete), Sent{"delete 0"});
    EXPECT_EQ(t.press(Qt::Key_Backspace, Qt::AltModifier), Sent{"delete 1"});

    // Initials, Home and End select; "!" and "~" are outside the initials: the table's own
    // handling finds no such row and nothing beeps.
    t.press(Qt::Key_M, Qt::NoModifier, "m");
    EXPECT_EQ(t.table->selectedRow(), 1);
    t.press(Qt::Key_End);
    EXPECT_EQ(t.table->selectedRow(), 4);
    t.press(Qt::Key_Home);
    EXPECT_EQ(t.table->selectedRow(), 0);
    t.press(Qt::Key_Exclam, Qt::NoModifier, "!");
    t.press(Qt::Key_AsciiTilde, Qt::NoModifier, "~");
    EXPECT_EQ(t.table->selectedRow(), 0);
    EXPECT_EQ(t.window.beeps, 0);
    EXPECT_TRUE(t.sent.empty());

    // A capital initial, typed with Shift held through the window as a user types it: the row it
    // finds is selected alone, not the rows from the one before up to it.
    t.addFiles({"Melon.mod"});
    t.table->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t.table.get()));
    t.table->selectRow(1);
    QTest::keyClick(t.table->windowHandle(), 'M', Qt::ShiftModifier);
    QTest::keyRelease(t.table->windowHandle(), Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(t.table->selectedRows(), std::vector<int>{5});
}

TEST(PlaylistTableView, RightClickSelectsTheClickedRowUnlessItIsSelected) {
    CommandTable t;
    t.table->resize(600, 400);
    const auto selectThree = [&] {
        t.table->clearSelection();
        for (int row : {0, 1, 2})
            t.table->selectionModel()->select(t.model.index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    selectThree();
    EXPECT_EQ(t.table->menuForEvent(t.rowCentre(3)), t.table->tableMenu());
    EXPECT_EQ(t.table->selectedRows(), std::vector<int>{3});
    selectThree();
    t.table->menuForEvent(t.rowCentre(1));
    EXPECT_EQ(t.table->selectedRows(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(t.table->selectedRow(), 1);
    t.table->menuForEvent(QPoint(5, t.table->viewport()->height() - 2)); // below the last row
    EXPECT_EQ(t.table->selectedRows(), (std::vector<int>{0, 1, 2}));

    // A real right click opens the menu.
    QContextMenuEvent event(QContextMenuEvent::Mouse, t.rowCentre(4),
                            t.table->viewport()->mapToGlobal(t.rowCentre(4)));
    QApplication::sendEvent(t.table->viewport(), &event);
    EXPECT_EQ(t.table->selectedRows(), std::vector<int>{4});
    EXPECT_TRUE(t.table->tableMenu()->isVisible());
    t.table->tableMenu()->hide();
}

TEST(PlaylistTableView, MenuEntriesFollowTheSelectionAndThePlaylist) {
    CommandTable t;
    t.table->resize(600, 400);
    QApplication::clipboard()->clear();
    const auto enabled = [&](const char* name) { return t.item(name)->isEnabled(); };
    t.table->clearSelection();
    t.table->menuForEvent(QPoint(5, t.table->viewport()->height() - 2));
    EXPECT_TRUE(enabled("menuPlay"));
    for (const char* name : {"menuShowInFolder", "menuShowOriginal", "menuCopy", "menuCopyNames", "menuPaste",
                             "menuDelete", "menuDeleteFromLibrary"})
        EXPECT_FALSE(enabled(name)) << name;

    // In the library: no original to show.
    t.table->menuForEvent(t.rowCentre(1));
    for (const char* name :
         {"menuShowInFolder", "menuCopy", "menuCopyNames", "menuDelete", "menuDeleteFromLibrary"})
        EXPECT_TRUE(enabled(name)) << name;
    EXPECT_FALSE(enabled("menuShowOriginal"));
    t.item("menuCopyNames")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "mango.mod\n");
    t.item("menuDeleteFromLibrary")->trigger();
    EXPECT_EQ(t.sent, Sent{"delete 1"});
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(t.folder.file("apple.mod")))});
    QApplication::clipboard()->setMimeData(data);
    t.table->menuForEvent(t.rowCentre(1));
    EXPECT_TRUE(enabled("menuPaste"));

    // In another playlist the original can be shown; a web row has no file to show.
    tarnolux::TrackRecord web;
    web.tbcol1 = "song.mod";
    web.tbcol3 = "http://example.com/mods";
    tarnolux::storePlaylist(t.defaults, "Mine", {t.player.main_record[0]});
    t.player.switchToPlaylistWithName("Mine");
    t.player.record.push_back(web);
    t.table->reloadTable();
    t.table->menuForEvent(t.rowCentre(0));
    EXPECT_TRUE(enabled("menuShowOriginal"));
    EXPECT_TRUE(enabled("menuShowInFolder"));
    t.table->menuForEvent(t.rowCentre(1));
    EXPECT_FALSE(enabled("menuShowInFolder"));

    // A table without commands offers neither Play nor Delete.
    PlaylistTable bare(t.player);
    bare.menuForEvent(QPoint(0, 0));
    EXPECT_FALSE(bare.tableMenu()->findChild<QAction*>("menuPlay")->isEnabled());
    EXPECT_FALSE(bare.tableMenu()->findChild<QAction*>("menuDelete")->isEnabled());
}

TEST(PlaylistTableView, BadgesGrowWithTheDigits) {
    EXPECT_TRUE(KVBadge::createBadgeWithNumber(0).isNull());
    const std::pair<int, int> widths[] = {{1, 26},    {12, 26},    {123, 34},
                                          {1234, 40}, {12345, 46}, {1234567, 46}};
    for (const auto& [number, width] : widths) {
        const QImage badge = KVBadge::createBadgeWithNumber(number);
        EXPECT_EQ(badge.width(), width) << number;
        EXPECT_EQ(badge.height(), 22) << number;
    }
    // White digits on the red ground.
    const QImage seven = KVBadge::createBadgeWithNumber(7);
    int white = 0;
    for (int y = 0; y < seven.height(); ++y)
        for (int x = 6; x < 20; ++x) white += seven.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
    EXPECT_GT(white, 5);
    EXPECT_EQ(seven.pixelColor(13, 3).red(), 214);
}

// The bounding box of the pixels in which two images differ.
static QRect difference(const QImage& a, const QImage& b) {
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
    return box;
}

TEST(PlaylistTableView, DragImagesFrameOneFileAndBadgeSeveral) {
    QImage row(200, 20, QImage::Format_ARGB32_Premultiplied);
    row.fill(Qt::blue);
    // Twelve files: the 64-point icon, the two-digit badge's right edge at x 64, its bottom one
    // pixel above the image's bottom.
    const QImage badge = KVBadge::createBadgeWithNumber(12);
    const QImage many = tarnolux::composeDragImage(row, 12, badge);
    EXPECT_EQ(many.size(), QSize(74, 74));
    EXPECT_EQ(difference(many, tarnolux::composeDragImage(row, 12, QImage())),
              QRect(64 - 26, 74 - 1 - 22, 26, 22));

    // One file: the row inside a translucent frame, no badge.
    const QImage one = tarnolux::composeDragImage(row, 1, badge);
    EXPECT_EQ(one.size(), QSize(210, 30));
    EXPECT_EQ(one.pixelColor(100, 10), QColor(Qt::blue));
    EXPECT_NEAR(one.pixelColor(3, 27).alpha(), 38, 2);     // frame, left of the row
    EXPECT_EQ(one.pixelColor(209, 0).alpha(), 0);          // outside the frame
    EXPECT_EQ(one.pixelColor(1, 20).rgb() & 0xFFFFFF, 0u); // the frame's black outline

    // From the table: the dragged row, or the icon for several rows.
    CommandTable t;
    t.table->resize(300, 300);
    t.table->show();
    t.table->selectRow(1);
    const QImage fromRow = t.table->dragImage(1);
    EXPECT_EQ(fromRow.height(), t.table->rowHeight(1) + 10);
    EXPECT_EQ(fromRow.width(), std::min(t.table->viewport()->width(), 400) + 10);
    EXPECT_EQ(t.table->dragImage(3).size(), QSize(74, 74));
}

TEST(PlaylistTableView, ColumnLayoutIsStoredAndRestored) {
    CommandTable t;
    const QHeaderView* header = t.table->horizontalHeader();
    const int size = t.table->columnOf("tbcol_size"), type = t.table->columnOf("tbcol_tracker"),
              name = t.table->columnOf("tbcol1");
    t.table->restoreColumnLayout(); // nothing stored: every shown column has a width
    for (int column = 1; column < header->count(); ++column)
        EXPECT_GT(t.table->columnWidth(column), 0) << column;

    t.table->setColumnWidth(size, 80);
    t.table->setColumnWidth(name, 210);
    t.table->horizontalHeader()->moveSection(header->visualIndex(size), 1);
    t.table->setVisibleColumnFromMenu(50 + type);

    // A table started later over the same defaults.
    PlaylistTable later(t.player);
    later.restoreColumnLayout();
    EXPECT_EQ(later.columnWidth(size), 80);
    EXPECT_EQ(later.columnWidth(name), 210);
    EXPECT_EQ(later.horizontalHeader()->visualIndex(size), 1);
    EXPECT_TRUE(later.isColumnHidden(type));
    later.setVisibleColumnFromMenu(50 + type);
    EXPECT_GT(later.columnWidth(type), 0);

    // A stored width of 0 or none gives the default width.
    auto stored = t.defaults.dictionaryArrayForKey("PlaylistTableColumns");
    ASSERT_TRUE(stored);
    for (auto& column : *stored)
        if (column.stringForKey("Identifier") == "tbcol1") column.setInteger("Width", 0);
    t.defaults.setDictionaryArray("PlaylistTableColumns", std::move(*stored));
    PlaylistTable zero(t.player);
    zero.restoreColumnLayout();
    EXPECT_EQ(zero.columnWidth(name), zero.horizontalHeader()->defaultSectionSize());
}

TEST(PlaylistTableView, TheImageColumnIsTheIconSize) {
    CommandTable t;
    t.table->restoreColumnLayout();
    const int image = t.table->columnOf("tbcolImage");
    const int line = QFontMetrics(t.table->font()).height() + 1;
    // Shown for the first time: first, 32 wide, the icons and rows follow.
    t.table->horizontalHeader()->moveSection(t.table->horizontalHeader()->visualIndex(image), 5);
    t.table->setVisibleColumnFromMenu(50);
    EXPECT_FALSE(t.table->isColumnHidden(image));
    EXPECT_EQ(t.table->horizontalHeader()->visualIndex(image), 0);
    EXPECT_EQ(t.table->columnWidth(image), 32);
    EXPECT_EQ(t.model.iconSize(), 32);
    EXPECT_EQ(t.table->verticalHeader()->defaultSectionSize(), std::max(32, line));
    // A resized image column sizes the icons and rows.
    t.table->horizontalHeader()->resizeSection(image, 48);
    EXPECT_EQ(t.model.iconSize(), 48);
    EXPECT_EQ(t.table->verticalHeader()->defaultSectionSize(), 48);
    // Hidden, its width is kept and comes back.
    t.table->setVisibleColumnFromMenu(50);
    EXPECT_TRUE(t.table->isColumnHidden(image));
    EXPECT_EQ(t.model.iconSize(), 0);
    EXPECT_EQ(t.defaults.integerForKey("tbcolImage"), 48);
    t.table->setVisibleColumnFromMenu(50);
    EXPECT_EQ(t.model.iconSize(), 48);
}
