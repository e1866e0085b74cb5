// The playlist window's file commands through their dialogs: saving and loading playlists (a
// damaged file leaves the list alone), adding playlists, files and folders, and the folder picker.
#include "PlaylistWindowFixture.h"

#include "winplayer/playlist/TuneControl.h"
#include "winplayer/playlistwindow/FolderPicker.h"

#include <QMessageBox>
#include <QPointer>

#include <deque>

TEST(PlaylistFiles, ASavedPlaylistLoadsBackWithItsLayoutAndItsFirstEntryPlays) {
    ScratchFolder folder;
    PlaylistWindow saving;
    saving.AddTune("Mad_Max__Loading.sndh");
    saving.AddTune("gwEm__4gEtful.sndh");
    // A column width and a column order are changed before saving, so the load can show that the
    // layout comes back.
    saving.List().setColumnWidth(ColTitle, 150);
    saving.List().Header().moveSection(saving.List().Header().visualIndex(ColComposer), 0);
    std::string title;
    // Prepares the answer to the next file dialog and stores that dialog's title in title.
    AnswerFileDialog((folder / "Mine").string(), &title);
    saving.dialog.Command(PlaylistDialog::SavePlaylist);
    EXPECT_EQ(title, "Save playlist - Choose filename!");
    // The name was given without an extension; the file written carries ".tvl".
    ASSERT_TRUE(fs::exists(folder / "Mine.tvl"));
    EXPECT_EQ(saving.engine.Settings.LastSearchdir, (folder / "Mine.tvl").string());
    EXPECT_TRUE(saving.boxes.Boxes.empty());

    PlaylistWindow loading;
    // The loading window starts with five other entries, which the load replaces entirely: its
    // titles then match the saving window's.
    loading.Fill(5);
    AnswerFileDialog((folder / "Mine.tvl").string(), &title);
    loading.dialog.Command(PlaylistDialog::LoadPlaylist);
    EXPECT_EQ(title, "Load playlist - Choose filename!");
    ASSERT_EQ(loading.Titles(), saving.Titles());
    EXPECT_EQ(loading.list.Entry(1).Path(), Plain + "gwEm__4gEtful.sndh");
    EXPECT_EQ(loading.List().columnWidth(ColTitle), 150);
    EXPECT_EQ(loading.List().Header().logicalIndex(0), ColComposer);
    // After the load, the first entry is current, the engine's CurrentFile is its path, and
    // exactly one play-entry message is posted.
    EXPECT_EQ(loading.list.FindCurrentEntry(), 0);
    EXPECT_EQ(loading.engine.CurrentFile, Plain + "Mad_Max__Loading.sndh");
    const std::vector<PostedMessage> posts = loading.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].Message, WM_PLAY_ENTRY);
    EXPECT_EQ(loading.List().model()->rowCount(), 2);
}

// Answers the modal dialogs a command opens, in order: each file dialog with the next name (none
// left: cancel), each message box with the next answer (none left: No); notes what they showed.
struct DialogScript {
    // File names to type into successive file dialogs, taken from the front.
    std::deque<std::string> Names;
    // Answers to successive message boxes, taken from the front; when none are left, No is used.
    std::deque<QMessageBox::StandardButton> Answers;
    std::vector<std::string> Offered; // a file dialog's folder and name field as it opened
    // The texts of the message boxes seen, in order.
    std::vector<std::string> Questions;

    // While command runs its own modal loops, a timer finds the active modal widget every 20 ms.
    // Each new widget is handled once, according to its type.
    void Run(const std::function<void()>& command) {
        QTimer poll;
        // A QPointer becomes null when its widget is deleted, so a later dialog created at the
        // same address is not mistaken for one already handled.
        QPointer<QWidget> last;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // The modal handled last time is skipped while it is still open, for instance while
            // its queued accept is pending.
            if (modal == nullptr || modal == last) return;
            last = modal;
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                const auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
                Offered.push_back(dialog->directory().absolutePath().toStdString() + " | " +
                                  (field ? field->text().toStdString() : "?"));
                // With no names left the dialog is rejected, which the command sees as a cancel.
                if (Names.empty()) return dialog->reject();
                TypeFileName(dialog, Names.front());
                Names.pop_front();
                // Queued: a question the dialog asks itself comes up while this answer returns.
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                Questions.push_back(box->text().toStdString());
                const QMessageBox::StandardButton answer =
                    Answers.empty() ? QMessageBox::No : Answers.front();
                if (!Answers.empty()) Answers.pop_front();
                // If the box has no button for the answer, it is rejected instead.
                if (QAbstractButton* button = box->button(answer))
                    button->click();
                else
                    box->reject();
            } else {
                // Any other modal widget is closed, so the command cannot stay blocked in it.
                modal->close();
            }
        });
        // The timer fires only while an event loop runs, which here means inside the modal loops
        // that command opens.
        poll.start(20);
        command();
    }
};

// After tunes were added, Save playlist starts in their folder with a playlist's name, not the
// last tune's; the name given gets the playlist extension, and only a playlist file that would be
// replaced brings the question (No returns to the dialog, Yes replaces it).
TEST(PlaylistFiles, SavingOffersAPlaylistNameAndAsksOnlyAboutTheFileItReplaces) {
    ScratchFolder folder;
    fs::create_directories(folder / "Chip tunes");
    const fs::path tune = folder / "Chip tunes/Mad_Max__Loading.sndh";
    // The tune is a symlink in "Chip tunes", so the test can later check that saving left it a
    // symlink.
    fs::create_symlink(Plain + "Mad_Max__Loading.sndh", tune);
    PlaylistWindow window;
    window.engine.Settings.ResolveSubtunes = false;
    // Adding the tune through Add files sets LastSearchdir to its path, which Save playlist starts
    // from.
    AnswerFileDialog(tune.string());
    window.dialog.Command(PlaylistDialog::AddFiles);
    ASSERT_EQ(window.list.Count(), 1);
    ASSERT_EQ(window.engine.Settings.LastSearchdir, tune.string());

    // Each Offered entry reads as folder, " | ", then name, so place is the prefix for any name
    // offered in "Chip tunes".
    const std::string place = (folder / "Chip tunes").string() + " | ";
    const fs::path written = folder / "Chip tunes/Mad_Max__Loading.sndh.tvl";
    DialogScript first;
    // The typed name is the tune's own path; the file written is that name plus ".tvl", not the
    // tune.
    first.Names = {tune.string()}; // the tune's own name, typed
    first.Run([&] { window.dialog.Command(PlaylistDialog::SavePlaylist); });
    // The first dialog offers the folder's name with the playlist extension, "Chip tunes.tvl",
    // rather than the tune's name.
    EXPECT_EQ(first.Offered, (std::vector<std::string>{place + "Chip tunes.tvl"}));
    EXPECT_TRUE(first.Questions.empty());
    EXPECT_TRUE(fs::is_symlink(tune));
    ASSERT_TRUE(fs::exists(written));
    EXPECT_EQ(window.engine.Settings.LastSearchdir, written.string());

    // The same name again: the question names the playlist file; No goes back to the dialog,
    // where Cancel leaves the file alone.
    WriteText(written, "kept");
    DialogScript again;
    again.Names = {tune.string()};
    // One name and one No: after No the dialog opens again, and with no names left the script
    // cancels it.
    again.Answers = {QMessageBox::No};
    again.Run([&] { window.dialog.Command(PlaylistDialog::SavePlaylist); });
    EXPECT_EQ(again.Questions, (std::vector<std::string>{
                                   "Mad_Max__Loading.sndh.tvl already exists.\nDo you want to replace it?"}));
    // The dialog opened twice, each time offering the name of the playlist written before.
    ASSERT_EQ(again.Offered.size(), 2u);
    EXPECT_EQ(again.Offered[0], place + "Mad_Max__Loading.sndh.tvl");
    EXPECT_EQ(again.Offered[1], place + "Mad_Max__Loading.sndh.tvl");
    EXPECT_EQ(ReadText(written), "kept");

    DialogScript replace;
    // The typed name already ends in ".tvl", so no second extension is added, and Yes replaces the
    // file.
    replace.Names = {written.string()};
    replace.Answers = {QMessageBox::Yes};
    replace.Run([&] { window.dialog.Command(PlaylistDialog::SavePlaylist); });
    EXPECT_EQ(replace.Questions.size(), 1u);
    EXPECT_NE(ReadText(written), "kept");
    EXPECT_TRUE(window.boxes.Boxes.empty());
}

TEST(PlaylistFiles, ADamagedPlaylistIsRefusedWithAMessageAndTheListStays) {
    ScratchFolder folder;
    PlaylistWindow window;
    window.AddTune("Mad_Max__Loading.sndh");
    AnswerFileDialog((folder / "good.tvl").string());
    window.dialog.Command(PlaylistDialog::SavePlaylist);
    std::string bytes = ReadText(folder / "good.tvl");
    ASSERT_GT(bytes.size(), 40u);
    // Two damaged copies: the first half of the file, and the full file with one byte XORed near
    // its end.
    WriteText(folder / "cut.tvl", bytes.substr(0, bytes.size() / 2));
    bytes[bytes.size() - 3] ^= 0x55;
    WriteText(folder / "flipped.tvl", bytes);

    window.Fill(2);
    const std::vector<std::string> before = window.Titles();
    for (const char* name : {"cut.tvl", "flipped.tvl"}) {
        window.boxes.Boxes.clear();
        AnswerFileDialog((folder / name).string());
        window.dialog.Command(PlaylistDialog::LoadPlaylist);
        // LastSearchdir takes the chosen path even when the load is refused.
        EXPECT_EQ(window.engine.Settings.LastSearchdir, (folder / name).string());
        EXPECT_EQ(window.Titles(), before) << name;
        ASSERT_EQ(window.boxes.Boxes.size(), 1u) << name;
        EXPECT_FALSE(window.boxes.Boxes[0].Text.empty());
        // A refused load posts nothing, so nothing starts playing.
        EXPECT_TRUE(window.Posts().empty()) << name;
    }
    // A cancelled dialog changes nothing, not even the folder remembered.
    const std::string last = window.engine.Settings.LastSearchdir;
    // An empty answer makes the file dialog cancel.
    AnswerFileDialog("");
    window.dialog.Command(PlaylistDialog::LoadPlaylist);
    EXPECT_EQ(window.engine.Settings.LastSearchdir, last);
    EXPECT_EQ(window.Titles(), before);
}

TEST(PlaylistFiles, AddingAPlaylistOrFilesAppendsTheirEntries) {
    ScratchFolder folder;
    PlaylistWindow window;
    window.engine.Settings.ResolveSubtunes = false;
    window.AddTune("Mad_Max__Loading.sndh");
    AnswerFileDialog((folder / "one.tvl").string());
    // A one-entry playlist is saved before the window gets another entry.
    window.dialog.Command(PlaylistDialog::SavePlaylist);

    window.Fill(1);
    std::string title;
    AnswerFileDialog((folder / "one.tvl").string(), &title);
    // The one existing entry plus the Fill entry make two rows, so the saved entry is appended at
    // row 2.
    window.dialog.Command(PlaylistDialog::AddPlaylist);
    EXPECT_EQ(title, "Choose playlist name!");
    ASSERT_EQ(window.list.Count(), 3);
    EXPECT_EQ(window.list.Entry(2).Path(), Plain + "Mad_Max__Loading.sndh");

    AnswerFileDialog(Plain + "gwEm__4gEtful.sndh", &title);
    // The file is appended at row 3, and LastSearchdir takes the chosen file's path.
    window.dialog.Command(PlaylistDialog::AddFiles);
    EXPECT_EQ(title, "Select audio file(s)");
    ASSERT_EQ(window.list.Count(), 4);
    EXPECT_EQ(window.list.Entry(3).Path(), Plain + "gwEm__4gEtful.sndh");
    EXPECT_EQ(window.engine.Settings.LastSearchdir, Plain + "gwEm__4gEtful.sndh");
    EXPECT_EQ(window.List().model()->rowCount(), 4);
}

// Add file(s) names what it cannot add (chosen with "All files" or typed) in one box, each file
// with its reason, as a drop onto the list does; the tunes among them are appended.
TEST(PlaylistFiles, AddedFilesThatCannotBeAddedAreNamedInOneBox) {
    for (const bool withTune : {true, false}) {
        SCOPED_TRACE(withTune ? "with a tune" : "nothing to add");
        PlaylistWindow window;
        window.engine.Settings.ResolveSubtunes = false;
        window.Fill(2);
        ScratchFolder folder;
        WriteText(folder / "notes.txt", "some notes");
        // The symlink points at a tune the SNDH plug-in refuses, so the file is offered but gives
        // no entry.
        fs::create_symlink(Plain + "EiA__DMA_Talk_Talk_2_Main.sndh", folder / "large.sndh"); // refused
        const std::string tune = Plain + "Mad_Max__Loading.sndh";
        std::vector<std::string> chosen = {(folder / "notes.txt").string(), (folder / "large.sndh").string()};
        if (withTune) chosen.insert(chosen.begin() + 1, tune);
        bool seen = false;
        WhenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            // Modal widgets other than the file dialog are closed.
            if (dialog == nullptr) return modal->close(), void();
            seen = true;
            // The "All files" filter must exist exactly once; it is chosen so that notes.txt can
            // be picked.
            const QStringList all = dialog->nameFilters().filter("All files");
            EXPECT_EQ(all.size(), 1);
            if (!all.isEmpty()) dialog->selectNameFilter(all.first());
            std::string names;
            // Each path is quoted and followed by a space, the form for several names in the file
            // name field.
            for (const std::string& path : chosen) names += "\"" + path + "\" ";
            TypeFileName(dialog, names);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        window.dialog.Command(PlaylistDialog::AddFiles);
        ASSERT_TRUE(seen);

        std::vector<std::string> paths;
        for (int i = 0; i < window.list.Count(); ++i) paths.push_back(window.list.Entry(i).Path());
        std::vector<std::string> expected = {"/nowhere/0.sndh", "/nowhere/1.sndh"};
        if (withTune) expected.push_back(tune);
        EXPECT_EQ(paths, expected);
        EXPECT_EQ(window.List().model()->rowCount(), window.list.Count());
        // LastSearchdir takes the last chosen path, even though that file was refused.
        EXPECT_EQ(window.engine.Settings.LastSearchdir, chosen.back());
        ASSERT_EQ(window.boxes.Boxes.size(), 1u);
        const MessageBoxRecorder::Box& box = window.boxes.Boxes[0];
        EXPECT_EQ(box.Caption, "TIV - Load error");
        const size_t notes =
            box.Text.find("\"" + (folder / "notes.txt").string() +
                          "\" cannot be added to the playlist: no plug-in takes this file type.");
        const size_t large =
            box.Text.find("\"" + (folder / "large.sndh").string() + "\" cannot be added to the playlist: ");
        EXPECT_NE(notes, std::string::npos) << box.Text;
        EXPECT_NE(large, std::string::npos) << box.Text;
        // The reasons appear in chosen order: notes.txt first, then large.sndh.
        EXPECT_GT(large, notes) << box.Text;
        EXPECT_EQ(box.Text.find(tune), std::string::npos) << box.Text;
        EXPECT_TRUE(window.Posts().empty()); // nothing starts playing
    }
}

TEST(FolderPicker, StartsInTheGivenFolderOrTheCurrentOneAndReportsTheChoice) {
    ScratchFolder folder;
    fs::create_directories(folder / "tunes");
    {
        // With an empty folder given, StartFolder reports the process's current directory.
        FolderPicker picker(nullptr, "");
        EXPECT_EQ(FolderPicker::StartFolder(), fs::current_path().string());
    }
    FolderPicker picker(nullptr, (folder / "tunes").string());
    EXPECT_EQ(FolderPicker::StartFolder(), (folder / "tunes").string());
    picker.SetTitle("Select music folder...");
    std::string title;
    // The empty answer cancels, and ChosenFolder stays empty.
    AnswerFileDialog("", &title);
    EXPECT_EQ(picker.PickFolder(), FolderPicker::Cancelled);
    EXPECT_EQ(title, "Select music folder...");
    EXPECT_TRUE(picker.ChosenFolder().empty());
    // The dialog must open in the folder given to the picker; the folder typed in is then reported
    // as chosen.
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->directory().absolutePath().toStdString(), (folder / "tunes").string());
        TypeFileName(dialog, (folder / "tunes").string());
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_EQ(picker.PickFolder(), FolderPicker::Chosen);
    EXPECT_EQ(picker.ChosenFolder(), (folder / "tunes").string());
}

TEST(FolderPicker, AddFolderStartsBesideTheCurrentFileAndAddsTheFoldersTunes) {
    ScratchFolder folder;
    fs::create_directories(folder / "tunes/sub");
    fs::create_symlink(Plain + "Mad_Max__Loading.sndh", folder / "tunes/a.sndh");
    fs::create_symlink(Plain + "gwEm__4gEtful.sndh", folder / "tunes/sub/b.sndh");
    PlaylistWindow window;
    window.engine.Settings.ResolveSubtunes = false;
    // LastSearchdir is cleared, so the start folder comes from the folder of CurrentFile.
    window.engine.Settings.LastSearchdir.clear();
    window.engine.CurrentFile = (folder / "tunes/a.sndh").string();
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // While the picker is open the window reports a dialog open, and afterwards it reports
        // none.
        EXPECT_FALSE(window.dialog.NoDialogOpen());
        EXPECT_EQ(dialog->directory().absolutePath().toStdString(), (folder / "tunes").string());
        TypeFileName(dialog, (folder / "tunes").string());
        QMetaObject::invokeMethod(dialog, "accept");
    });
    window.dialog.Command(PlaylistDialog::AddFolder);
    EXPECT_TRUE(window.dialog.NoDialogOpen());
    // After Add folder, LastSearchdir holds the chosen folder with a trailing slash.
    EXPECT_EQ(window.engine.Settings.LastSearchdir, (folder / "tunes").string() + "/");
    ASSERT_EQ(window.list.Count(), 1);
    // Only a.sndh is added; sub/b.sndh lies one level deeper.
    EXPECT_EQ(window.list.Entry(0).Path(), (folder / "tunes/a.sndh").string());
}

// A folder dropped onto the list or added by the command tells what did not fit, as a playlist
// file does.
TEST(PlaylistFiles, FoldersThatDoNotFitSayHowManyEntriesWereLeftOut) {
    ScratchFolder folder;
    fs::create_directories(folder / "tunes");
    for (const char* name : {"a.sndh", "b.sndh", "c.sndh"})
        fs::create_symlink(Plain + "Mad_Max__Loading.sndh", folder / "tunes" / name);
    PlaylistWindow window;
    TuneControl control(window.engine, window.list, window.setup.Window);
    window.engine.Settings.ResolveSubtunes = false;
    // 998 entries leave room for two of the folder's three tunes, so one is left out.
    window.Fill(998);
    const std::string tail = ", but the list takes no more than 1000: ";

    // Row -1 puts the entries at the end; the list then holds the maximum of 1000.
    window.List().FilesDropped({QString::fromStdString((folder / "tunes").string())}, -1);
    EXPECT_EQ(window.list.Count(), 1000);
    EXPECT_EQ(window.List().model()->rowCount(), 1000);
    ASSERT_EQ(window.boxes.Boxes.size(), 1u);
    EXPECT_EQ(window.boxes.Boxes[0].Text,
              "The folder \"tunes\" holds 3 entries" + tail + "1 entry was left out.");
    EXPECT_EQ(window.boxes.Boxes[0].Caption, "TIV - Load error");

    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        TypeFileName(dialog, (folder / "tunes").string());
        QMetaObject::invokeMethod(dialog, "accept");
    });
    // With the list full, all three of the folder's tunes are left out.
    window.dialog.Command(PlaylistDialog::AddFolder);
    ASSERT_EQ(window.boxes.Boxes.size(), 2u);
    EXPECT_EQ(window.boxes.Boxes[1].Text,
              "The folder \"tunes\" holds 3 entries" + tail + "3 entries were left out.");
    EXPECT_EQ(window.list.Count(), 1000);
}

// A folder dropped onto the list or added by the command: its tunes are added, and the files of
// it of a type a plug-in takes that give no entry are named in the one Load error box, each with
// its reason (the first twenty, the rest counted); files no plug-in takes are passed over, and its
// sub-folders are not read. A folder whose tunes are all in its sub-folders says so.
TEST(PlaylistFiles, FilesLeftOutOfAFolderAreNamedInOneBox) {
    // Either drops the path onto the list or runs Add folder and types the path into its dialog.
    // The expected texts show the folder name with a trailing "/" only on the Add folder path.
    const auto add = [](PlaylistWindow& window, const fs::path& path, bool dropped) {
        if (dropped) return window.List().FilesDropped({QString::fromStdString(path.string())}, -1);
        WhenModal([path](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog == nullptr) return modal->close(), void();
            TypeFileName(dialog, path.string());
            QMetaObject::invokeMethod(dialog, "accept");
        });
        window.dialog.Command(PlaylistDialog::AddFolder);
    };
    const std::string cannot = "\" cannot be added to the playlist: ";
    for (const bool dropped : {true, false}) {
        SCOPED_TRACE(dropped ? "dropped" : "Add folder");
        ScratchFolder folder;
        // mixed holds a tune, a tune in a subfolder, a file no plug-in takes, and a refused tune.
        // Only a.sndh goes in, and the box carries one sentence.
        const fs::path mixed = folder / "mixed";
        fs::create_directories(mixed / "sub");
        fs::create_symlink(Plain + "Mad_Max__Loading.sndh", mixed / "a.sndh");
        fs::create_symlink(Plain + "gwEm__4gEtful.sndh", mixed / "sub/b.sndh");
        WriteText(mixed / "notes.txt", "some notes");
        fs::create_symlink(Plain + "EiA__DMA_Talk_Talk_2_Main.sndh", mixed / "large.sndh"); // refused
        // many holds one tune plus 22 notes files and 22 refused tunes. The notes are passed over,
        // and of the 22 refused tunes 20 are named and 2 counted.
        const fs::path many = folder / "many";
        fs::create_directories(many);
        fs::create_symlink(Plain + "Mad_Max__Loading.sndh", many / "a.sndh");
        for (int i = 0; i < 22; ++i) {
            WriteText(many / ("notes" + std::to_string(i) + ".txt"), "some notes");
            fs::create_symlink(Plain + "EiA__DMA_Talk_Talk_2_Main.sndh",
                               many / ("large" + std::to_string(i) + ".sndh"));
        }
        // nested has its only tune one folder down, so the folder gives no entry.
        const fs::path nested = folder / "nested";
        fs::create_directories(nested / "deeper");
        fs::create_symlink(Plain + "gwEm__4gEtful.sndh", nested / "deeper/b.sndh");

        PlaylistWindow window;
        window.engine.Settings.ResolveSubtunes = false;
        add(window, mixed, dropped);
        ASSERT_EQ(window.list.Count(), 1);
        EXPECT_EQ(fs::path(window.list.Entry(0).Path()).filename(), "a.sndh");
        ASSERT_EQ(window.boxes.Boxes.size(), 1u);
        const std::string& text = window.boxes.Boxes[0].Text;
        EXPECT_EQ(window.boxes.Boxes[0].Caption, "TIV - Load error");
        EXPECT_EQ(text.find("notes.txt"), std::string::npos) << text;
        EXPECT_NE(
            text.find("\"" + (mixed / "large.sndh").string() + cannot + "SNDH Replay refuses it (too large"),
            std::string::npos)
            << text;
        EXPECT_EQ(text.find("a.sndh"), std::string::npos) << text;
        EXPECT_EQ(text.find((mixed / "sub").string()), std::string::npos) << text;
        // No newline means the box holds a single sentence, the refused tune's.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 0) << text;

        window.boxes.Boxes.clear();
        add(window, many, dropped);
        // The many folder adds its one tune, making two entries.
        EXPECT_EQ(window.list.Count(), 2);
        ASSERT_EQ(window.boxes.Boxes.size(), 1u);
        const std::string& counted = window.boxes.Boxes[0].Text;
        size_t named = 0;
        for (size_t at = counted.find(cannot); at != std::string::npos; at = counted.find(cannot, at + 1))
            ++named;
        EXPECT_EQ(named, 20u) << counted;
        EXPECT_EQ(counted.find("notes"), std::string::npos) << counted;
        EXPECT_TRUE(counted.ends_with("\n2 more files or folders cannot be added either.")) << counted;

        window.boxes.Boxes.clear();
        add(window, nested, dropped);
        // nested adds nothing, so the count stays at two.
        EXPECT_EQ(window.list.Count(), 2);
        ASSERT_EQ(window.boxes.Boxes.size(), 1u);
        EXPECT_EQ(
            window.boxes.Boxes[0].Text,
            "The folder \"" + nested.string() + (dropped ? "" : "/") + cannot +
                "it holds no tune that a plug-in takes; tunes in its sub-folders are not added (a folder "
                "is read one level deep).");

        // A folder of damaged tunes only: its own sentence is the first of the twenty.
        window.boxes.Boxes.clear();
        // Twenty-five refused tunes: the folder's sentence plus 19 file sentences make twenty
        // named, and 25 - 19 = 6 are counted.
        const fs::path damaged = folder / "damaged";
        fs::create_directories(damaged);
        for (int i = 0; i < 25; ++i)
            fs::create_symlink(Plain + "EiA__DMA_Talk_Talk_2_Main.sndh",
                               damaged / ("t" + std::to_string(i) + ".sndh"));
        add(window, damaged, dropped);
        EXPECT_EQ(window.list.Count(), 2);
        ASSERT_EQ(window.boxes.Boxes.size(), 1u);
        const std::string& all = window.boxes.Boxes[0].Text;
        EXPECT_TRUE(all.starts_with("The folder \"" + damaged.string() + (dropped ? "" : "/") + cannot +
                                    "it holds no tune that a plug-in takes.\nThe file \"" + damaged.string()))
            << all;
        size_t sentences = 0;
        for (size_t at = all.find(cannot); at != std::string::npos; at = all.find(cannot, at + 1))
            ++sentences;
        EXPECT_EQ(sentences, 20u) << all;
        EXPECT_TRUE(all.ends_with("\n6 more files or folders cannot be added either.")) << all;
    }
}
