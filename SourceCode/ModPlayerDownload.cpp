/*
 * Adds a finished download to a playlist. The result must name an existing regular file, or -1
 * comes back; the missing-file case also shows an alert. The file then goes into its playlist, or
 * "Downloads" when none is named, with the search cleared. An M3U list is loaded, an archive is
 * unpacked when unzipping and the music folder are both on, and anything else becomes one record.
 * The first new row is selected and played, and returned.
 */
#include "Localizable.h"
#include "PathText.h"
#include "modplayer.h"

#include <filesystem>
#include <iostream>

namespace tarnolux {

int modplayer::downloadDidFinish(const std::optional<DownloadResult>& result) {
    if (!result) {
        std::cerr << "Ups! Empty download dictionary\n";
        return -1;
    }
    if (result->Path.empty()) {
        std::cerr << "Ups! No path in download dictionary\n";
        return -1;
    }
    const std::string playlist = result->Playlist.empty() ? std::string("Downloads") : result->Playlist;
    std::error_code error;
    if (!std::filesystem::is_regular_file(result->Path, error)) {
        if (playlistUi)
            playlistUi->alert(localizedString("downloadFailedHead"), localizedString("downloadFailedText"));
        return -1;
    }
    switchToPlaylistWithName(playlist);
    clearSearch();

    const std::string path = result->Path;
    const std::string extension = extensionOf(fileNameOf(path));
    int row = -1;
    {
        const AddScope add(*this);
        if (lowerCase(extension) == "m3u") {
            loadm3u(path);
            // A loaded list puts its first entry at row 0.
            row = 0;
        } else if ((extension == "mdz" || extension == "zip" || extension == "lha" || extension == "umx") &&
                   checkunzip && checkusemusic && unpackArchive) {
            const std::vector<std::string> unpacked = unpackArchive(path);
            // The unpacked list is added from its second entry on, and the first record added
            // becomes the row to play.
            for (size_t i = 1; i < unpacked.size(); ++i) {
                const int added = addeintragtotable(unpacked[i], -1, "");
                if (row == -1) row = added;
            }
        } else {
            row = addeintragtotable(path, -1, "");
        }
        if (playlistUi) playlistUi->reloadTable();
        setPlaylistwindowTitle();
        savecurrentplaylist();
    }
    // Nothing plays when no record was added or the row lies outside the shown records.
    if (row >= 0 && size_t(row) < record.size()) {
        if (playlistUi) playlistUi->selectRow(row);
        if (stopPlayback) stopPlayback();
        if (startPlayback) startPlayback();
    }
    return row;
}

} // namespace tarnolux
