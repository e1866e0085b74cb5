// The playlist window's files and orders: loading and saving playlists with the list's column
// layout, sorting, shuffling and editing an entry.
#include "winplayer/playlistwindow/PlaylistDialog.h"

#include "winplayer/entryeditor/EntryEditDialog.h"
#include "winplayer/playlist/TuneControl.h"

#include "platform/win/MessageBox.h"
#include "platform/win/SharedField.h"

void PlaylistDialog::ShowError(const std::string& text) {
    MessageBox(MainWindow, text, std::string(PlayerTitle) + " - Playlist Error", MB_OK | MB_ICONERROR);
}

bool PlaylistDialog::LoadPlaylistFile(const std::string& path) {
    ColumnLayout layout = ListCtrl->Layout();
    std::string error;
    bool loaded = false;
    ListCtrl->Model().Rebuild([&] { loaded = ::LoadPlaylist(path, Entries, layout, false, error); });
    if (!loaded) {
        ShowError(error);
        return false;
    }
    ListCtrl->ApplyLayout(layout);
    if (!error.empty()) ShowError(error); // entries left out for want of room
    return true;
}

bool PlaylistDialog::SavePlaylistFile(const std::string& path) {
    std::string error;
    if (::SavePlaylist(path, Entries, ListCtrl->Layout(), false, error)) return true;
    ShowError(error);
    return false;
}

// The list's rows move; the selection does not follow them.
void PlaylistDialog::Sort(int key) {
    const bool descending = Sorting.Choose(key);
    ListCtrl->Model().Rebuild([&] { Entries.Sort(key, descending); });
}

void PlaylistDialog::Randomize() {
    Sorting.Randomized();
    ListCtrl->Model().Rebuild([this] { Entries.Randomize(); });
}

void PlaylistDialog::EditSelectedEntry() {
    const int row = ListCtrl->FirstSelected();
    if (row < 0) return;
    const int plugin = Engine.Plugins().FindPluginForFile(Entries.Entry(row).Path(), Engine.CurrentFile,
                                                          Engine.Settings.SupportSwapFilenames);
    const bool autoLength = plugin >= 0 && Engine.Plugins().Info(plugin).AutoLength == 1;
    bool updated = false;
    RunModal([&] { updated = ::EditEntry(this, Entries, row, autoLength, Engine.Settings.DefaultPlaytime); });
    ListCtrl->Sync();
    // The playing tune starts again with its new subtune, rate and length.
    if (updated && Entries.Entry(row).Has(EntryCurrent) && LoadShared(Engine.Host.Playing) == 1)
        PostMessage(MainWindow, WM_PLAY_ENTRY, static_cast<WPARAM>(row), 0);
}
