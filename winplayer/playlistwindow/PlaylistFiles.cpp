// The playlist window's files and orders: loading and saving playlists with the list's column
// layout, sorting, shuffling and editing an entry.
#include "winplayer/playlistwindow/PlaylistDialog.h"

#include "platform/win/MessageBox.h"

#include <filesystem>

void PlaylistDialog::ShowError(const std::string& text) {
    MessageBox(MainWindow, text, std::string(PlayerTitle) + " - Playlist Error", MB_OK | MB_ICONERROR);
}

void PlaylistDialog::LoadDefaultPlaylist() {
    // The first run has no default playlist yet: nothing to tell.
    std::error_code error;
    if (!std::filesystem::exists(DefaultPlaylist, error)) return;
    LoadPlaylistFile(DefaultPlaylist, true);
}

bool PlaylistDialog::LoadPlaylistFile(const std::string& path, bool isDefault) {
    ColumnLayout layout = ListCtrl->Layout();
    std::string error;
    bool loaded = false;
    ListCtrl->Model().Rebuild([&] { loaded = ::LoadPlaylist(path, Entries, layout, isDefault, error); });
    if (!loaded) {
        ShowError(error);
        return false;
    }
    ListCtrl->ApplyLayout(layout);
    return true;
}

bool PlaylistDialog::SavePlaylistFile(const std::string& path, bool isDefault) {
    std::string error;
    if (::SavePlaylist(path, Entries, ListCtrl->Layout(), isDefault, error)) return true;
    ShowError(error);
    return false;
}

bool PlaylistDialog::SaveDefaultPlaylist() {
    return SavePlaylistFile(DefaultPlaylist, true);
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
