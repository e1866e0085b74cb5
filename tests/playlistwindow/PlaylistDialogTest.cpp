// The playlist window's commands and keys on the list: play, remove, clear, select, sort,
// randomize, the menus' enabled items, the entry editor, re-reading a file's entries and the
// default playtime.
#include "PlaylistWindowFixture.h"

#include "winplayer/playlist/TuneControl.h"
#include "winplayer/playlistwindow/PlaylistMenus.h"

#include "platform/win/SharedField.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

// Collects the WParam of each play-entry message in Posts(), in order, so a test can see which
// rows the window asked the main window to play.
std::vector<int> PlayEntryPosts(PlaylistWindow& window) {
    std::vector<int> rows;
    for (const PostedMessage& m : window.Posts())
        if (m.Message == WM_PLAY_ENTRY) rows.push_back(static_cast<int>(m.WParam));
    return rows;
}

} // namespace

TEST(PlaylistCommands, DeleteKeysRemoveSelectedMissingOrAllEntries) {
    PlaylistWindow window;
    window.Fill(10);
    // Del without a selection changes nothing.
    window.Key(Qt::Key_Delete);
    EXPECT_EQ(window.list.Count(), 10);
    // Rows 3, 4 and 5 go; the row now at 3 (the former row 6) is selected.
    window.List().SelectOnly({3, 4, 5});
    window.Key(Qt::Key_Delete);
    // Deleting rows 3 to 5 of ten leaves seven titles, and the selection moves to the row that
    // took the place of row 3.
    EXPECT_EQ(window.Titles(), (std::vector<std::string>{"0", "1", "2", "6", "7", "8", "9"}));
    EXPECT_EQ(window.List().SelectedRows(), std::vector<int>{3});
    // Shift+Del removes the crossed-out entries, the first row included.
    window.list.SetData(0, window.list.Entry(0).Data | EntryMissing);
    window.list.SetData(4, window.list.Entry(4).Data | EntryMissing);
    window.Key(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(window.Titles(), (std::vector<std::string>{"1", "2", "6", "8", "9"}));
    // Ctrl+A selects every row; Ctrl+Del clears the list.
    window.Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(window.List().SelectedRows().size(), 5u);
    // The view's model must also report no rows, not only the list.
    window.Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(window.list.Count(), 0);
    EXPECT_EQ(window.List().model()->rowCount(), 0);
}

TEST(PlaylistCommands, PlayMarksTheFirstSelectedEntryCurrentAndAsksTheMainWindowToPlayIt) {
    PlaylistWindow window;
    window.Fill(4);
    // Row 0 is current beforehand, so the test can see the flag move to the played entry.
    window.list.MarkCurrent(0);
    window.Key(Qt::Key_Return); // nothing selected
    EXPECT_TRUE(PlayEntryPosts(window).empty());
    window.List().SelectOnly({2, 3});
    // With rows 2 and 3 selected, only the first selected row, 2, is posted, and the engine's
    // CurrentFile becomes its path.
    window.Key(Qt::Key_Return);
    EXPECT_EQ(PlayEntryPosts(window), std::vector<int>{2});
    EXPECT_EQ(window.list.FindCurrentEntry(), 2);
    EXPECT_FALSE(window.list.Entry(0).Has(EntryCurrent));
    EXPECT_EQ(window.engine.CurrentFile, "/nowhere/2.sndh");
    // A double click plays the row clicked; Escape does nothing.
    window.Key(Qt::Key_Escape);
    // Escape leaves the dialog shown.
    EXPECT_TRUE(window.dialog.isVisible());
    window.Click(1);
    // The double-click event is built by hand from the row's point and its global position, then
    // sent to the viewport.
    QMouseEvent twice(QEvent::MouseButtonDblClick, window.RowPoint(1),
                      window.List().viewport()->mapToGlobal(window.RowPoint(1)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.List().viewport(), &twice);
    EXPECT_EQ(PlayEntryPosts(window), std::vector<int>{1});
    EXPECT_EQ(window.list.FindCurrentEntry(), 1);
}

TEST(PlaylistCommands, SortingByAKeyAlternatesUntilAnotherKeyIsUsed) {
    PlaylistWindow window;
    const char* entries[][3] = {{"b", "Zed", "04:00"}, {"A", "amy", "01:00"}, {"c", "Amy", "02:00"}};
    for (auto& e : entries) {
        PlaylistEntry entry;
        // Title, composer and playtime come from the table; the other columns are the same for
        // every entry, so only those three can decide an order.
        entry.Columns = {e[0], e[1], "1", e[2], "/x", "1", "50"};
        window.list.InsertEntry(-1, entry);
    }
    auto sorted = [&](int command) {
        window.dialog.Command(command);
        return window.Titles();
    };
    using V = std::vector<std::string>;
    // The first sort by name is ascending and ignores case: "A", "b", "c", with SortState 0.
    EXPECT_EQ(sorted(PlaylistDialog::SortByName), (V{"A", "b", "c"}));
    EXPECT_EQ(window.dialog.SortState(), 0);
    // The same key again reverses the order, and SortState changes from 0 to 0x10.
    EXPECT_EQ(sorted(PlaylistDialog::SortByName), (V{"c", "b", "A"}));
    EXPECT_EQ(window.dialog.SortState(), 0x10);
    EXPECT_EQ(sorted(PlaylistDialog::SortByComposer), (V{"A", "c", "b"}));
    // After the composer key was used, sorting by name starts ascending again rather than
    // reversing.
    EXPECT_EQ(sorted(PlaylistDialog::SortByName), (V{"A", "b", "c"}));
    // A click on the "Playtime" heading sorts by playtime; "#" does nothing.
    emit window.List().Header().sectionClicked(ColPlaytime);
    // Playtimes 01:00, 02:00 and 04:00 put the titles in the order A, c, b.
    EXPECT_EQ(window.Titles(), (V{"A", "c", "b"}));
    emit window.List().Header().sectionClicked(ColSubtune);
    EXPECT_EQ(window.Titles(), (V{"A", "c", "b"}));
    EXPECT_EQ(window.dialog.SortState(), 2);

    // Randomize may give any order, so the test sorts the titles and checks only that the same
    // three remain and that the view still has three rows.
    window.dialog.Command(PlaylistDialog::RandomizePlaylist);
    EXPECT_EQ(window.dialog.SortState(), 3);
    V titles = window.Titles();
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (V{"A", "b", "c"}));
    EXPECT_EQ(window.List().model()->rowCount(), 3);
}

TEST(PlaylistCommands, MenusOfferOnlyWhatTheRowUnderThePointerAllows) {
    PlaylistWindow window;
    window.AddTune("Mad_Max__Loading.sndh");
    window.Fill(1);
    // A row whose file no plug-in takes.
    PlaylistEntry foreign = window.list.Entry(1);
    // Only the path changes, to an extension no plug-in takes; the rest of the copied entry stays
    // as it was.
    foreign.Columns[ColPath] = "/nowhere/tune.xyz";
    window.list.SetEntry(1, foreign);
    // Sync brings the view up to date with the changed entry before the menus are asked for.
    window.List().Sync();

    auto enabled = [](const QMenu& menu, int command) { return MenuAction(&menu, command)->isEnabled(); };
    // Below the rows: play, remove and both edits are grayed.
    std::unique_ptr<QMenu> empty = window.dialog.ContextMenu({40, 180});
    ASSERT_NE(empty, nullptr);
    for (int command : {PlaylistDialog::PlayTune, PlaylistDialog::RemoveSelected, PlaylistDialog::EditEntry,
                        PlaylistDialog::EditHeader})
        EXPECT_FALSE(enabled(*empty, command)) << command;
    // Save playlist stays enabled with no row under the pointer.
    EXPECT_TRUE(enabled(*empty, PlaylistDialog::SavePlaylist));
    // An SNDH row offers the header editor; a row no plug-in takes gets no menu.
    std::unique_ptr<QMenu> sndh = window.dialog.ContextMenu(window.RowPoint(0));
    ASSERT_NE(sndh, nullptr);
    EXPECT_TRUE(enabled(*sndh, PlaylistDialog::EditHeader));
    EXPECT_TRUE(enabled(*sndh, PlaylistDialog::PlayTune));
    EXPECT_EQ(window.dialog.ContextMenu(window.RowPoint(1)), nullptr);

    // The Edit button's menu follows the first selected row.
    std::unique_ptr<QMenu> edit(BuildPlaylistMenu(MenuEdit, nullptr));
    // PrepareEditMenu is called again after each selection change, on the same menu object, and
    // sets its items from the first selected row.
    window.dialog.PrepareEditMenu(edit.get());
    EXPECT_FALSE(enabled(*edit, PlaylistDialog::EditEntry));
    window.List().SelectOnly({0});
    window.dialog.PrepareEditMenu(edit.get());
    EXPECT_TRUE(enabled(*edit, PlaylistDialog::EditEntry));
    EXPECT_TRUE(enabled(*edit, PlaylistDialog::EditHeader));
    window.List().SelectOnly({1});
    window.dialog.PrepareEditMenu(edit.get());
    EXPECT_FALSE(enabled(*edit, PlaylistDialog::EditEntry));
    EXPECT_FALSE(enabled(*edit, PlaylistDialog::EditHeader));
}

TEST(PlaylistCommands, EditingTheCurrentEntryWhilePlayingRestartsItAndKeepsALongTitle) {
    PlaylistWindow window;
    window.AddTune("Mad_Max__Loading.sndh");
    window.Fill(1);
    window.List().SelectOnly({0});
    window.list.MarkCurrent(0);
    // Playing is set to 1 through StoreShared, so the edit counts as made during playback.
    StoreShared(window.engine.Host.Playing, uint8_t{1});
    // A 100-character title, checked after the edit to be unchanged.
    const std::string title(100, 't');
    PlaylistEntry entry = window.list.Entry(0);
    entry.Columns[ColTitle] = title;
    window.list.SetEntry(0, entry);
    bool modalSeen = false;
    // The callback runs when the editor opens. It records whether the dialog reports a dialog
    // open, sets the line edit named "1006" and clicks the button named "1".
    WhenModal([&](QWidget* modal) {
        modalSeen = !window.dialog.NoDialogOpen();
        auto* edit = modal->findChild<QLineEdit*>("1006");
        ASSERT_NE(edit, nullptr);
        edit->setText("Someone");
        modal->findChild<QPushButton*>("1")->click();
    });
    // Ctrl+E opens the entry editor on the selected row 0.
    window.Key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(modalSeen);
    EXPECT_TRUE(window.dialog.NoDialogOpen());
    EXPECT_EQ(window.list.Entry(0).Columns[ColTitle], title);
    EXPECT_EQ(window.list.Entry(0).Columns[ColComposer], "Someone");
    // Editing the current entry during playback posts a play for row 0.
    EXPECT_EQ(PlayEntryPosts(window), std::vector<int>{0});

    // Another entry, or the current one while stopped, does not restart anything.
    StoreShared(window.engine.Host.Playing, uint8_t{0});
    // The second edit is confirmed unchanged, with Playing at 0.
    WhenModal([](QWidget* modal) { modal->findChild<QPushButton*>("1")->click(); });
    window.dialog.Command(PlaylistDialog::EditEntry);
    EXPECT_TRUE(PlayEntryPosts(window).empty());
}

TEST(PlaylistCommands, ReReadingAFileRewritesItsEntriesAndRestartsTheCurrentOne) {
    PlaylistWindow window;
    // With subtunes resolved, the one file gives several entries (at least three, asserted), and
    // Fill adds one more at the end.
    window.engine.Settings.ResolveSubtunes = true;
    window.AddTune("Dunn__Operation_Thunderbolt.sndh");
    window.Fill(1);
    ASSERT_GE(window.list.Count(), 3);
    const std::string title = window.list.Entry(0).Columns[ColTitle];
    // Every row but the last, which came from Fill, gets the title "changed".
    for (int row = 0; row < window.list.Count() - 1; ++row) {
        PlaylistEntry changed = window.list.Entry(row);
        changed.Columns[ColTitle] = "changed";
        window.list.SetEntry(row, changed);
    }
    window.list.MarkCurrent(1);
    StoreShared(window.engine.Host.Playing, uint8_t{1});
    // Rereads the file's entries from row 0. The titles go back to those read from the file, while
    // the Fill entry, titled "0", is left alone.
    window.dialog.RefreshEntriesOfFile(0, Plain + "Dunn__Operation_Thunderbolt.sndh");
    for (int row = 0; row < window.list.Count() - 1; ++row)
        EXPECT_EQ(window.list.Entry(row).Columns[ColTitle], title);
    EXPECT_EQ(window.list.Entry(window.list.Count() - 1).Columns[ColTitle], "0");
    // Row 1 stays current and, because Playing is set, is posted to play again.
    EXPECT_TRUE(window.list.Entry(1).Has(EntryCurrent));
    EXPECT_EQ(PlayEntryPosts(window), std::vector<int>{1});
}

TEST(PlaylistCommands, ANewDefaultPlaytimeReachesOnlyTheEntriesThatHadTheOldOne) {
    PlaylistWindow window;
    window.engine.Settings.ResolveSubtunes = false;
    // A default of 180 seconds shows as 03:00 on an entry without a time of its own.
    window.engine.Settings.DefaultPlaytime = 180;
    window.AddTune("Mad_Max__Loading.sndh");
    window.AddTune("gwEm__4gEtful.sndh");
    ASSERT_EQ(window.list.Count(), 2);
    ASSERT_EQ(window.list.Entry(0).Columns[ColPlaytime], "03:00"); // no time of its own
    const int32_t rate = window.list.Entry(1).Rate();
    ASSERT_GT(rate, 0);
    // The second entry was given 01:00 by hand; a third one has no rate at all.
    window.list.SetData(1, WithLength(window.list.Entry(1).Data, 60 * rate));
    PlaylistEntry rateless = window.list.Entry(0);
    // A copy of row 0 with rate "0" is appended as row 2.
    rateless.Columns[ColRate] = "0";
    window.list.InsertEntry(-1, rateless);
    const uint32_t ratelessData = window.list.Entry(2).Data;
    window.engine.Settings.DefaultPlaytime = 240;
    // ApplyDefaultPlaytime is given the old default, 180, after the setting became 240. Row 0 had
    // the old default and gets 240 * rate. Row 1, at 60 seconds, keeps its length, and the
    // rateless row 2 keeps its data word unchanged.
    window.dialog.ApplyDefaultPlaytime(180);
    EXPECT_EQ(window.list.Entry(0).Columns[ColPlaytime], "04:00");
    EXPECT_EQ(window.list.Entry(0).Length(), static_cast<uint32_t>(240 * window.list.Entry(0).Rate()));
    EXPECT_EQ(window.list.Entry(1).Length(), static_cast<uint32_t>(60 * rate));
    EXPECT_EQ(window.list.Entry(2).Data, ratelessData);
}
