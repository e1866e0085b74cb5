// The playlist window's commands: playing, removing, editing, adding, loading, saving and
// sorting entries.
#include "winplayer/playlistwindow/PlaylistDialog.h"

#include "winplayer/mainwindow/FileDialogs.h"
#include "winplayer/mainwindow/FileDrop.h"
#include "winplayer/playlist/AddCheck.h"
#include "winplayer/playlist/PlaylistFile.h"
#include "winplayer/playlist/TuneControl.h"
#include "winplayer/playlistwindow/FolderPicker.h"
#include "winplayer/playlistwindow/PlaylistMenus.h"

#include "platform/win/MessageBox.h"
#include "platform/win/SharedField.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <utility>

namespace {

const char* const PlaylistFilter = "Tiv playlist file (*.tvl)";

// One existing playlist file; empty when cancelled.
std::string ChoosePlaylist(QWidget* parent, const char* title, const std::string& folder) {
    // The path is converted back with encodeName, the 8-bit form that the std::string paths use;
    // only an existing file can be accepted.
    QFileDialog dialog(parent, title, QFile::decodeName(folder.c_str()), PlaylistFilter);
    dialog.setDefaultSuffix("tvl");
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return QFile::encodeName(dialog.selectedFiles().first()).toStdString();
}

// Where the save dialog starts and the name it offers. A playlist last used is offered again;
// after a tune or a folder, the folder's name as a playlist's. A tune's own name is not offered:
// it would be saved beside the tune as name.ext.tvl.
std::pair<QString, QString> SaveStart(const std::string& last) {
    // With no last path there is neither a start folder nor a name to offer.
    if (last.empty()) return {};
    const QString path = QFile::decodeName(last.c_str());
    const QFileInfo file(path);
    // A path ending in '/' or naming a folder is taken as a folder, even when its name ends in
    // .tvl; /music/set.tvl, a file, starts in /music and offers set.tvl.
    if (!path.endsWith('/') && !file.isDir() && file.suffix().compare("tvl", Qt::CaseInsensitive) == 0)
        return {file.absolutePath(), file.fileName()};
    // /music/rob/tune.sid starts in /music/rob and offers rob.tvl; when dirName is empty or '.',
    // no name is offered.
    const QDir folder(path.endsWith('/') || file.isDir() ? path : file.absolutePath());
    const QString name = folder.dirName();
    return {folder.absolutePath(), name.isEmpty() || name == "." ? QString() : name + ".tvl"};
}

// The playlist file to write, with the extension the player adds; empty when cancelled. The
// question before replacing a file names the file that is written, and No returns to the dialog.
std::string ChoosePlaylistToSave(QWidget* parent, const char* title, const std::string& last) {
    // The loop only repeats after the user declines to replace a file.
    auto [folder, name] = SaveStart(last);
    for (;;) {
        QFileDialog dialog(parent, title, folder, PlaylistFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix("tvl");
        // Qt's own overwrite question is turned off because it would ask about the typed name,
        // before WithPlaylistExtension changes it; the single question below names the file that
        // is actually written.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (!name.isEmpty()) dialog.selectFile(name);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        const std::string path =
            WithPlaylistExtension(QFile::encodeName(dialog.selectedFiles().first()).toStdString());
        const QFileInfo file(QFile::decodeName(path.c_str()));
        // A new file is returned at once; an existing one is returned only after Yes, and No is
        // the default button.
        if (!file.exists() ||
            QMessageBox::warning(
                parent, dialog.windowTitle(),
                QString("%1 already exists.\nDo you want to replace it?").arg(file.fileName()),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
            return path;
        // On No the dialog reopens in the same folder with the refused name preselected.
        folder = file.absolutePath();
        name = file.fileName();
    }
}

} // namespace

// Unknown ids do nothing. Sort keys 0, 1 and 2 are title, composer and playtime, matching the key
// bits of SortState.
void PlaylistDialog::Command(int id) {
    switch (id) {
    case PlayTune:
        return PlaySelectedEntry();
    case RemoveSelected:
        return RemoveSelectedEntries();
    case RemoveMissing:
        return RemoveMissingEntries();
    case ClearPlaylist:
        return ClearAll();
    case EditEntry:
        return EditSelectedEntry();
    case EditHeader:
        return EditFileHeader();
    case AddFiles:
        return AddFilesCommand();
    case AddFolder:
        return AddFolderCommand();
    case AddPlaylist:
        return AddPlaylistCommand();
    case LoadPlaylist:
        return LoadPlaylistCommand();
    case SavePlaylist:
        return SavePlaylistCommand();
    case SortByName:
        return Sort(0);
    case SortByComposer:
        return Sort(1);
    case SortByPlaytime:
        return Sort(2);
    case RandomizePlaylist:
        return Randomize();
    default:
        return;
    }
}

// The main window gets the row by a posted message, so playback starts only after this returns.
void PlaylistDialog::MarkCurrentAndPlay(int row) {
    Engine.CurrentFile = Entries.Entry(row).Path();
    // ClearCurrentEntry is repeated until it returns a negative value, so every earlier current
    // mark goes, not only the first.
    while (Entries.ClearCurrentEntry() >= 0) {
    }
    Entries.MarkCurrent(row);
    PostMessage(MainWindow, WM_PLAY_ENTRY, static_cast<WPARAM>(row), 0);
}

void PlaylistDialog::PlaySelectedEntry() {
    // With several rows selected, only the first is played.
    const int row = ListCtrl->FirstSelected();
    if (row >= 0) MarkCurrentAndPlay(row);
}

void PlaylistDialog::RemoveSelectedEntries() {
    const std::vector<int> rows = ListCtrl->SelectedRows();
    if (rows.empty()) return;
    int next = -1;
    // DeleteEntries runs inside the model's Rebuild and gives back the row to select afterwards,
    // or a negative value for none.
    ListCtrl->Model().Rebuild([&] { next = Entries.DeleteEntries(rows); });
    if (next >= 0) ListCtrl->SetSelected(next, true);
}

void PlaylistDialog::RemoveMissingEntries() {
    ListCtrl->Model().Rebuild([this] { Entries.RemoveMissingEntries(); });
}

void PlaylistDialog::ClearAll() {
    ListCtrl->Model().Rebuild([this] { Entries.DeleteAll(); });
    // Focus goes back to the list so its keys keep working after the list is emptied.
    ListCtrl->setFocus();
}

void PlaylistDialog::SelectAll() {
    ListCtrl->Sync();
    ListCtrl->selectAll();
}

std::unique_ptr<QMenu> PlaylistDialog::ContextMenu(const QPoint& point) {
    ListCtrl->Sync();
    // A point below the last row gives -1. The menu is then still shown, with the commands that
    // need an entry disabled.
    const int row = ListCtrl->rowAt(point.y());
    std::unique_ptr<QMenu> menu(BuildPlaylistMenu(MenuListPopup, this));
    if (row < 0) {
        for (int command : {EditEntry, EditHeader, PlayTune, RemoveSelected})
            MenuAction(menu.get(), command)->setEnabled(false);
        return menu;
    }
    const int plugin = Engine.Plugins().FindPluginForFile(Entries.Entry(row).Path(), Engine.CurrentFile,
                                                          Engine.Settings.SupportSwapFilenames);
    // When no plug-in takes the clicked entry's file, no menu is shown at all; the caller tests
    // for null.
    if (plugin < 0) return nullptr;
    MenuAction(menu.get(), EditHeader)->setEnabled(Engine.Plugins().Info(plugin).HasHeaderEditor == 1);
    return menu;
}

void PlaylistDialog::PrepareEditMenu(QMenu* menu) {
    const int row = ListCtrl->FirstSelected();
    // With nothing selected, plugin stays -1 and both edit commands are disabled.
    const int plugin = row < 0
                           ? -1
                           : Engine.Plugins().FindPluginForFile(Entries.Entry(row).Path(), Engine.CurrentFile,
                                                                Engine.Settings.SupportSwapFilenames);
    MenuAction(menu, EditEntry)->setEnabled(plugin >= 0);
    MenuAction(menu, EditHeader)
        ->setEnabled(plugin >= 0 && Engine.Plugins().Info(plugin).HasHeaderEditor == 1);
}

void PlaylistDialog::EditFileHeader() {
    const int row = ListCtrl->FirstSelected();
    if (row < 0) return;
    // Subtune and path are read before the modal dialog. The plug-in lookup and the editor call
    // both run inside RunModal, so ModalGuard covers the whole time the plug-in is in use.
    const int32_t subtune = Entries.Entry(row).Subtune();
    const std::string path = Entries.Entry(row).Path();
    int32_t result = 0;
    int plugin = -1;
    RunModal([&] {
        plugin = Engine.Plugins().FindPluginForFile(path, Engine.CurrentFile,
                                                    Engine.Settings.SupportSwapFilenames);
        if (plugin < 0 || Engine.Plugins().Info(plugin).HasHeaderEditor != 1) return;
        if (PluginHeaderEditProc edit = Engine.Plugins().Entries(plugin).HeaderEdit) {
            std::string copy = path; // the plug-in may write into its copy
            result = edit(copy.c_str(), subtune);
        }
    });
    // Only a result of 1 rereads the file; any other result leaves the entries as they were.
    if (result == 1) RefreshEntriesOfFile(plugin, path);
}

void PlaylistDialog::RefreshEntriesOfFile(int, const std::string& path) {
    // current is the row of the current entry among the rewritten ones, or -1. If it was rewritten
    // while playing, the main window is asked to play it again.
    const int current = Entries.RefreshEntriesOfFile(path, Engine.Settings.DefaultPlaytime);
    ListCtrl->Sync();
    if (current >= 0 && LoadShared(Engine.Host.Playing) == 1)
        PostMessage(MainWindow, WM_PLAY_ENTRY, static_cast<WPARAM>(current), 0);
}

void PlaylistDialog::ApplyDefaultPlaytime(int32_t old) {
    // Both the old and the new default are passed, so only entries still at the old one change.
    Entries.ApplyDefaultPlaytime(old, Engine.Settings.DefaultPlaytime);
    ListCtrl->Sync();
}

void PlaylistDialog::DropFiles(const QStringList& paths, int row) {
    AddNamedFiles(FileSystemPaths(paths), row);
}

void PlaylistDialog::AddNamedFiles(const std::vector<std::string>& paths, int row) {
    // Each file the user named himself that gives no entry is named, with its reason, in one box.
    NotAddedList notAdded(Engine);
    // AddablePaths drops the paths that give no entry and records each with its reason;
    // AddNamedPaths can record more. The box appears once, after everything has been added.
    const std::vector<std::string> addable = AddablePaths(Engine, paths, notAdded);
    AddNamedPaths(Entries, addable, row, Options(), notAdded);
    ListCtrl->Sync();
    if (!notAdded.Empty()) ShowNotAdded(MainWindow, notAdded.Text());
}

void PlaylistDialog::AddFilesCommand() {
    std::vector<std::string> files;
    RunModal([&] { files = ChooseTuneFiles(this, Engine, FilterIndex); });
    if (files.empty()) return;
    // Each chosen file overwrites LastSearchdir in turn, so the last one in the list becomes the
    // next start.
    for (const std::string& file : files) Engine.Settings.LastSearchdir = file;
    AddNamedFiles(files, -1);
}

void PlaylistDialog::AddFolderCommand() {
    std::string& last = Engine.Settings.LastSearchdir;
    // With no last folder, the current file's folder is used with its slash: /music/a.sid gives
    // /music/. A name without '/' gives an empty start, and the picker then uses the process's
    // current folder.
    if (last.empty() && !Engine.CurrentFile.empty()) {
        const size_t slash = Engine.CurrentFile.rfind('/');
        last = slash == std::string::npos ? std::string() : Engine.CurrentFile.substr(0, slash + 1);
    }
    FolderPicker picker(this, last);
    picker.SetTitle("Select music folder...");
    int result = FolderPicker::Cancelled;
    RunModal([&] { result = picker.PickFolder(); });
    if (result != FolderPicker::Chosen) return;
    std::string path = picker.ChosenFolder();
    // The folder is stored with a trailing '/', which SaveStart treats as a folder whatever its
    // name.
    if (path.empty() || path.back() != '/') path += '/';
    last = path;
    AddNamedFiles({path}, -1);
}

std::string PlaylistDialog::AskForPlaylist(const char* title, bool save) {
    std::string& last = Engine.Settings.LastSearchdir;
    // last refers into Settings, so an empty LastSearchdir is itself set to the current file's
    // path.
    if (last.empty()) last = Engine.CurrentFile;
    std::string path;
    RunModal(
        [&] { path = save ? ChoosePlaylistToSave(this, title, last) : ChoosePlaylist(this, title, last); });
    return path;
}

void PlaylistDialog::AddPlaylistCommand() {
    const std::string path = AskForPlaylist("Choose playlist name!", false);
    if (path.empty()) return;
    // The playlist's path becomes LastSearchdir, so the next save dialog offers this name again.
    Engine.Settings.LastSearchdir = path;
    Entries.AddFile(path, -1, Options());
    ListCtrl->Sync();
}

void PlaylistDialog::LoadPlaylistCommand() {
    const std::string path = AskForPlaylist("Load playlist - Choose filename!", false);
    if (path.empty()) return;
    Engine.Settings.LastSearchdir = path;
    // When the load fails, the list is left as it was and nothing plays; an empty loaded list also
    // starts nothing.
    if (!LoadPlaylistFile(path)) return;
    if (Entries.Count() > 0) MarkCurrentAndPlay(0);
}

void PlaylistDialog::SavePlaylistCommand() {
    const std::string chosen = AskForPlaylist("Save playlist - Choose filename!", true);
    if (chosen.empty()) return;
    const std::string path = WithPlaylistExtension(chosen);
    // Storing the saved path makes the next save offer the same file.
    Engine.Settings.LastSearchdir = path;
    SavePlaylistFile(path);
}
