// The playlist window's files and orders: loading and saving playlists with the list's column
// layout, sorting, shuffling and editing an entry.
#include "winplayer/playlistwindow/PlaylistDialog.h"

#include "platform/win/MessageBox.h"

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
    return true;
}

bool PlaylistDialog::SavePlaylistFile(const std::string& path) {
    std::string error;
    if (::SavePlaylist(path, Entries, ListCtrl->Layout(), false, error)) return true;
    ShowError(error);
    return false;
}

void PlaylistDialog::Sort(int key) {
    (void)key; // SORT-PLACEHOLDER
}

void PlaylistDialog::Randomize() {
    // RANDOM-PLACEHOLDER
}

void PlaylistDialog::EditSelectedEntry() {
    // EDIT-PLACEHOLDER
}
