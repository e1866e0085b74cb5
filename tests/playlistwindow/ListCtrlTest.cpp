// The list's drawing decisions (current, missing and selected rows), its header, the selection
// after clicks, dragging entries up and down, and files dropped onto it.
#include "PlaylistWindowFixture.h"

#include <QMimeData>
#include <QUrl>

// Runs LookOfRow over a table of data words and selection states, then checks the fonts a real
// window gives each look. The cases show three things. Missing outranks Current for both font and
// text colour. Selection swaps the text colour and adds a background. Bits outside the flags, such
// as the 9000 in the third case, leave the look unchanged.
TEST(PlaylistList, EachRowIsDrawnByItsFlagsAndSelection) {
    using L = PlaylistListCtrl::RowLook;
    // One table row: the entry's data word, whether its row is selected, and the font kind, text
    // colour and background expected for it.
    struct Case {
        uint32_t data;
        bool selected;
        L::Font font;
        QColor text, back;
    };
    // A default-constructed QColor is invalid; the cases expect it as the background of unselected
    // rows.
    const QColor none;
    const Case cases[] = {
        {0, false, L::Normal, PlaylistListCtrl::NormalText, none},
        {EntryMissing, false, L::Missing, PlaylistListCtrl::NormalText, none},
        {EntryCurrent | 9000, false, L::Current, PlaylistListCtrl::CurrentText, none},
        {EntryCurrent, true, L::Current, PlaylistListCtrl::SelectedText, PlaylistListCtrl::SelectedBack},
        {EntryMissing | EntryCurrent, false, L::Missing, PlaylistListCtrl::NormalText, none},
        {EntryMissing, true, L::Missing, PlaylistListCtrl::SelectedText, PlaylistListCtrl::SelectedBack},
    };
    for (const Case& c : cases) {
        const L look = PlaylistListCtrl::LookOfRow(c.data, c.selected);
        // Each failure prints the data word in hex, so the failing case can be found in the table.
        EXPECT_EQ(look.FontKind, c.font) << std::hex << c.data;
        EXPECT_EQ(look.Text, c.text) << std::hex << c.data;
        EXPECT_EQ(look.Back, c.back) << std::hex << c.data;
    }
    // The font checks need a built window, because RowFont is asked of the list instance rather
    // than of the class.
    PlaylistWindow window;
    const QFont& missing = window.List().RowFont(L::Missing);
    EXPECT_TRUE(missing.italic() && missing.strikeOut());
    EXPECT_EQ(window.List().RowFont(L::Current).weight(), QFont::Bold);
    EXPECT_FALSE(window.List().RowFont(L::Normal).bold());
}

// Our fonts are sized to the lines and letters the layout was made for, so that the playtimes
// and the headings stand whole in their columns, in every row font.
TEST(PlaylistList, PlaytimesAndHeadingsFitTheirColumns) {
    using L = PlaylistListCtrl::RowLook;
    PlaylistWindow window;
    window.Fill(1);
    PlaylistListCtrl& list = window.List();
    const QRect cell = list.visualRect(list.model()->index(0, ColPlaytime));
    // The assert pins the column width that the fit checks below are measured against.
    ASSERT_EQ(cell.width(), 50);
    // The strings must fit the text rectangle CellTextRect derives from the cell, not the whole
    // cell.
    const QRect text = PlaylistListCtrl::CellTextRect(cell, ColPlaytime);
    for (const L::Font kind : {L::Normal, L::Missing, L::Current}) {
        const QFontMetrics metrics(list.RowFont(kind));
        EXPECT_LE(metrics.height(), 11) << kind;
        // elidedText returns the string unchanged only when it fits the width; a clipped string
        // would differ and fail the comparison.
        for (const QString& shown : {QString("<Auto>"), QString("59:59")})
            EXPECT_EQ(metrics.elidedText(shown, Qt::ElideRight, text.width()), shown) << kind;
    }
    // The default row height is the Current font's height plus one pixel.
    EXPECT_EQ(list.verticalHeader()->defaultSectionSize(),
              QFontMetrics(list.RowFont(L::Current)).height() + 1);

    const SkinHeaderCtrl& header = list.Header();
    const QFontMetrics metrics(header.TextFont());
    EXPECT_LE(metrics.height(), 11);
    // Each heading is measured against its own column's text rectangle in the header, in the
    // header's font.
    for (int column : {ColTitle, ColComposer, ColSubtune, ColPlaytime}) {
        const QString heading = header.model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_EQ(metrics.elidedText(heading, Qt::ElideRight, header.TextRect(column).width()), heading);
    }
}

TEST(PlaylistList, SelectedRowsShowTheListsOwnColoursOnItsBackground) {
    PlaylistWindow window;
    window.Fill(3);
    window.List().SetSelected(1, true);
    // grab renders the viewport into an image, so the colours checked are the ones actually
    // painted, not the computed look.
    const QImage shown = window.List().viewport()->grab().toImage();
    // Right of the texts, inside the playtime column's cell.
    const int x = window.List().columnViewportPosition(ColPlaytime) + 2;
    EXPECT_EQ(shown.pixelColor(x, window.RowPoint(1).y()), PlaylistListCtrl::SelectedBack);
    // An unselected row shows the list's fill, QColor(40, 40, 40), the same value the header test
    // expects as the header's fill.
    EXPECT_EQ(shown.pixelColor(x, window.RowPoint(0).y()), QColor(40, 40, 40));
    // Forty pixels below the last row's point, in the empty area, the same fill shows.
    EXPECT_EQ(shown.pixelColor(5, window.RowPoint(2).y() + 40), QColor(40, 40, 40));
}

TEST(PlaylistList, HeaderShowsTheColumnsWithTheLeftEdgeOnTheColumnShownFirst) {
    PlaylistWindow window;
    SkinHeaderCtrl& header = window.List().Header();
    EXPECT_EQ(header.height(), 12);
    EXPECT_EQ(header.FillColour(), QColor(40, 40, 40));
    // Expected section sizes in logical column order: the four shown columns have widths, and the
    // last three are zero wide.
    const int widths[] = {134, 96, 26, 50, 0, 0, 0};
    for (int column = 0; column < ColumnCount; ++column)
        EXPECT_EQ(header.sectionSize(column), widths[column]);
    EXPECT_EQ(header.model()->headerData(3, Qt::Horizontal).toString(), "Playtime");

    // The skin image is compared with a two-pixel-wide, twelve-high strip at the header's left
    // end, the header's full height.
    const QImage leftEdge = LoadSkinImage(147);
    const QImage before = header.Render();
    EXPECT_EQ(before.copy(0, 0, 2, 12), leftEdge);
    // The composer dragged in front: the left edge now begins the composer's heading.
    header.moveSection(header.visualIndex(ColComposer), 0);
    const QImage after = header.Render();
    EXPECT_EQ(after.copy(0, 0, 2, 12), leftEdge);
    // With the composer first, the title's heading starts at x 96, the composer's width from the
    // widths table.
    EXPECT_NE(after.copy(96, 0, 2, 12), leftEdge); // the title's heading begins with a separator
    // The move also shows in the list's Layout, whose first element names the composer column in
    // Order.
    EXPECT_EQ(window.List().Layout()[0].Order, ColComposer);
}

TEST(PlaylistList, AnEmptyListScrollsNowhereAndItsBarsStayAtTheirFirstPlaces) {
    PlaylistWindow window;
    PlaylistListCtrl& list = window.List();
    // With no rows the vertical scroll limit is zero, while RowHeight still gives a positive
    // value.
    EXPECT_EQ(list.ScrollLimit(Qt::Vertical), 0);
    EXPECT_GT(list.RowHeight(), 0);
    // Scrolling an empty list by 100 pixels and letting the bar reread the list must leave both
    // thumbs at the positions checked.
    list.ScrollByPixels(0, 100);
    list.VerticalBar()->ReRead(&list);
    EXPECT_EQ(list.VerticalBar()->ThumbPosition(), 36);
    EXPECT_EQ(list.HorizontalBar()->ThumbPosition(), 25);
    // Beside and below the list, the vertical bar reaching down to the bottom of the other.
    EXPECT_EQ(list.VerticalBar()->geometry(), QRect(8 + 306, 22, 12, 209 + 12));
    // The horizontal bar lies under the list area, at y 22 + 209, where the vertical bar's height
    // adds the twelve pixels.
    EXPECT_EQ(list.HorizontalBar()->geometry(), QRect(8, 22 + 209, 307, 12));

    // With 100 rows, a page step followed by a line step must carry the position past 1.
    window.Fill(100);
    list.ScrollStep(Qt::Vertical, ScrollOwner::PageDown);
    list.ScrollStep(Qt::Vertical, ScrollOwner::LineDown);
    EXPECT_GT(list.ScrollPos(Qt::Vertical), 1);
    // Asking for a thousand rows' worth of pixels clamps the position at ScrollLimit rather than
    // running past it.
    list.ScrollByPixels(0, 1000 * list.RowHeight());
    EXPECT_EQ(list.ScrollPos(Qt::Vertical), list.ScrollLimit(Qt::Vertical));
    EXPECT_EQ(list.VerticalBar()->ThumbPosition(), 221 - 62); // followed the list by itself
}

TEST(PlaylistList, DraggingMovesTheSelectedEntriesAndKeepsTheCurrentOneCurrent) {
    PlaylistWindow window;
    window.Fill(10);
    // Row 3 is both current and selected with row 2, so the test can see that the current flag
    // travels with its entry.
    window.list.MarkCurrent(3);
    window.List().SelectOnly({2, 3});
    // A press on a selected row keeps the selection; the pointer goes down three rows.
    window.Mouse(QEvent::MouseButtonPress, window.RowPoint(2));
    // A small move comes first, then the move three rows down; DragActive is checked only after
    // both moves.
    window.Mouse(QEvent::MouseMove, window.RowPoint(2) + QPoint(0, 6));
    window.Mouse(QEvent::MouseMove, window.RowPoint(5));
    EXPECT_TRUE(window.List().DragActive());
    window.Mouse(QEvent::MouseButtonRelease, window.RowPoint(5));
    EXPECT_FALSE(window.List().DragActive());
    // Rows 2 and 3 are lifted out and reinserted with the first of them at row 5, the pointer's
    // row, giving 0, 1, 4, 5, 6, then 2 and 3. The entry that was current, titled "3", is now at
    // row 6.
    EXPECT_EQ(window.Titles(), (std::vector<std::string>{"0", "1", "4", "5", "6", "2", "3", "7", "8", "9"}));
    EXPECT_EQ(window.List().SelectedRows(), (std::vector<int>{5, 6}));
    EXPECT_EQ(window.list.FindCurrentEntry(), 6);

    // Past the end they stop at the last rows.
    window.Mouse(QEvent::MouseButtonPress, window.RowPoint(5));
    window.Mouse(QEvent::MouseMove, window.RowPoint(5) + QPoint(0, 6));
    // Placing the block's first row at row 9 would leave no room for its second row, so the block
    // ends at row 9 and fills rows 8 and 9.
    window.Mouse(QEvent::MouseMove, window.RowPoint(9));
    window.Mouse(QEvent::MouseButtonRelease, window.RowPoint(9));
    EXPECT_EQ(window.Titles(), (std::vector<std::string>{"0", "1", "4", "5", "6", "7", "8", "9", "2", "3"}));
    EXPECT_EQ(window.List().SelectedRows(), (std::vector<int>{8, 9}));

    // The shuffle order still holds every entry once.
    std::vector<int> order;
    for (int i = 0; i < window.list.Order().Count(); ++i) order.push_back(window.list.Order().At(i));
    // Sorting the order's indices and comparing them with 0 to 9 shows that the moves neither lost
    // nor duplicated an index.
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(PlaylistList, DraggingInAnEmptyListOrBelowTheRowsMovesNothing) {
    PlaylistWindow window;
    // In the empty list the press at y 5 hits no row, so even a move down to y 400 must not start
    // a drag.
    window.Mouse(QEvent::MouseButtonPress, {40, 5});
    window.Mouse(QEvent::MouseMove, {40, 60});
    window.Mouse(QEvent::MouseMove, {40, 400});
    window.Mouse(QEvent::MouseButtonRelease, {40, 400});
    EXPECT_FALSE(window.List().DragActive());
    EXPECT_EQ(window.list.Count(), 0);

    window.Fill(3);
    // With three rows, y 150 lies below them; a drag from there onto row 0 must leave the order as
    // it was.
    window.Mouse(QEvent::MouseButtonPress, {40, 150});
    window.Mouse(QEvent::MouseMove, window.RowPoint(0));
    window.Mouse(QEvent::MouseButtonRelease, window.RowPoint(0));
    EXPECT_EQ(window.Titles(), (std::vector<std::string>{"0", "1", "2"}));
}

TEST(PlaylistList, AfterAnyClickAShiftClickSelectsFromTheFirstRow) {
    PlaylistWindow window;
    window.Fill(8);
    window.Click(5);
    EXPECT_EQ(window.List().SelectedRows(), std::vector<int>{5});
    // After the plain click on row 5, Shift+click on row 3 selects rows 0 to 3, not 3 to 5.
    window.Click(3, Qt::ShiftModifier);
    EXPECT_EQ(window.List().SelectedRows(), (std::vector<int>{0, 1, 2, 3}));
}

TEST(PlaylistList, DroppedFilesAndFoldersGoInAtTheRowUnderThePointer) {
    PlaylistWindow window;
    // With subtunes not resolved, each tune file gives one entry here, so three rows plus two
    // dropped tunes make five.
    window.engine.Settings.ResolveSubtunes = false;
    window.Fill(3);
    ScratchFolder folder;
    // The folder holds one tune at its top, one in a subfolder, and a file with the playlist
    // extension that is no playlist. Only the top-level tune is expected in the list.
    fs::create_directories(folder / "sub");
    fs::create_symlink(Plain + "Mad_Max__Loading.sndh", folder / "a.sndh");
    fs::create_symlink(Plain + "gwEm__4gEtful.sndh", folder / "sub/b.sndh");
    WriteText(folder / "list.tvl", "not a playlist");

    QMimeData mime;
    // The drop carries one tune file and the folder, in that order; they go in at row 1 in that
    // order.
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(Plain + "Dunn__Operation_Thunderbolt.sndh")),
                  QUrl::fromLocalFile(QString::fromStdString(folder.Path.string()))});
    QWidget* viewport = window.List().viewport();
    const QPoint at = window.RowPoint(1);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    // The enter event must be accepted, otherwise the viewport would not be sent the drop.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The drop starts unaccepted, so the check below shows that the list accepted it itself.
    drop.setAccepted(false);
    QApplication::sendEvent(viewport, &drop);
    // Answered before the files go in.
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    // Right after the drop the list still has three entries; the files go in only once
    // processEvents runs the queued work.
    EXPECT_EQ(window.list.Count(), 3);
    QApplication::processEvents();

    // The tune, then the folder's one tune (not its subfolder, not its playlist file), at row 1.
    ASSERT_EQ(window.list.Count(), 5);
    EXPECT_EQ(window.list.Entry(1).Path(), Plain + "Dunn__Operation_Thunderbolt.sndh");
    EXPECT_EQ(window.list.Entry(2).Path(), (folder / "a.sndh").string());
    // The former row 1, titled "1", moves down to row 3 past the two inserted entries.
    EXPECT_EQ(window.Titles()[3], "1");
    // The view's model must report the same five rows as the list.
    EXPECT_EQ(window.List().model()->rowCount(), 5);
}

// What a drop onto the list cannot add is named in one box, each file with its reason; the rest
// goes in at the row under the pointer and the list is otherwise as it was.
TEST(PlaylistList, DroppedFilesThatCannotBeAddedAreNamedInOneBox) {
    // The same drop runs with and without a good tune among the bad files, which decides whether
    // the drop is accepted.
    for (const bool withTune : {true, false}) {
        SCOPED_TRACE(withTune ? "with a tune" : "nothing to add");
        PlaylistWindow window;
        window.engine.Settings.ResolveSubtunes = false;
        window.Fill(3);
        ScratchFolder folder;
        WriteText(folder / "notes.txt", "some notes");
        const std::string tune = Plain + "Mad_Max__Loading.sndh";
        // notes.txt exists but no plug-in takes it; missing.sndh is never written. With withTune,
        // the tune goes between them at index 1.
        QList<QUrl> urls{QUrl::fromLocalFile(QString::fromStdString((folder / "notes.txt").string())),
                         QUrl::fromLocalFile(QString::fromStdString((folder / "missing.sndh").string()))};
        if (withTune) urls.insert(1, QUrl::fromLocalFile(QString::fromStdString(tune)));
        QMimeData mime;
        mime.setUrls(urls);
        const QPoint at = window.RowPoint(1);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.List().viewport(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        drop.setAccepted(false);
        QApplication::sendEvent(window.List().viewport(), &drop);
        // Answered, taken when something of it can be added, before the box.
        EXPECT_EQ(drop.isAccepted(), withTune);
        // No box appears while the drop event is handled; it comes only once processEvents runs.
        EXPECT_TRUE(window.boxes.Boxes.empty());
        QApplication::processEvents();

        std::vector<std::string> paths;
        for (int i = 0; i < window.list.Count(); ++i) paths.push_back(window.list.Entry(i).Path());
        std::vector<std::string> expected = {"/nowhere/0.sndh", "/nowhere/1.sndh", "/nowhere/2.sndh"};
        // The tune goes in at row 1, the pointer's row, ahead of the former row 1.
        if (withTune) expected.insert(expected.begin() + 1, tune);
        EXPECT_EQ(paths, expected);
        EXPECT_EQ(window.List().model()->rowCount(), window.list.Count());
        ASSERT_EQ(window.boxes.Boxes.size(), 1u);
        const MessageBoxRecorder::Box& box = window.boxes.Boxes[0];
        EXPECT_EQ(box.Caption, "TIV - Load error");
        const std::string notes = "\"" + (folder / "notes.txt").string() +
                                  "\" cannot be added to the playlist: no plug-in takes this file type.";
        const std::string missing = "\"" + (folder / "missing.sndh").string() +
                                    "\" cannot be added to the playlist: it does not exist.";
        EXPECT_NE(box.Text.find(notes), std::string::npos) << box.Text;
        // The two reasons appear in drop order: the notes file's before the missing file's.
        EXPECT_GT(box.Text.find(missing), box.Text.find(notes)) << box.Text;
        EXPECT_NE(box.Text.find(missing), std::string::npos) << box.Text;
        // The tune that was added is not named in the box.
        EXPECT_EQ(box.Text.find(tune), std::string::npos) << box.Text;
    }

    // A drop of many such files: the box names the first twenty and counts the rest.
    PlaylistWindow window;
    ScratchFolder folder;
    QList<QUrl> urls;
    // Twenty-two unaddable files: twenty are named, and 22 - 20 = 2 are counted in the box's last
    // line.
    for (int i = 0; i < 22; ++i) {
        const fs::path file = folder / ("notes" + std::to_string(i) + ".txt");
        WriteText(file, "some notes");
        urls << QUrl::fromLocalFile(QString::fromStdString(file.string()));
    }
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at(40, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.List().viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(window.List().viewport(), &drop);
    // Nothing in this drop can be added, so it is refused, as in the loop's case without a tune.
    EXPECT_FALSE(drop.isAccepted());
    QApplication::processEvents();
    EXPECT_EQ(window.list.Count(), 0);
    ASSERT_EQ(window.boxes.Boxes.size(), 1u);
    const std::string& text = window.boxes.Boxes[0].Text;
    // notes19 is the twentieth file counting from notes0, so it is the last one named and notes20
    // is among those counted.
    EXPECT_NE(text.find("notes19.txt\" cannot"), std::string::npos) << text;
    EXPECT_EQ(text.find("notes20.txt"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\n2 more files or folders cannot be added either.")) << text;
}
