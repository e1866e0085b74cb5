// Adding what the user drops or pastes: files, whole folders, M3U lists and archives.

#include "PathText.h"
#include "modplayer.h"

#include <algorithm>
#include <filesystem>

namespace tarnolux {

// Keeps dropped files in their order: each new record goes below the one before.
void modplayer::addAt(const std::string& path, int& index) {
    const int row = addeintragtotable(path, index, "");
    // The row returned tells where the record landed. Index moves on only when the record went
    // exactly to it: dropping at row 3 puts the first file at 3 and the next at 4. A negative
    // index, meaning append, stays negative.
    if (index >= 0 && row == index) ++index;
}

void modplayer::addFileOrArchive(const std::string& path, int& index) {
    const std::string extension = extensionOf(fileNameOf(path));
    if ((extension == "mdz" || extension == "zip" || extension == "lha" || extension == "umx") &&
        checkunzip && checkusemusic && unpackArchive) {
        std::vector<std::string> unpacked;
        {
            // The input point is held only while the archive unpacks, not while its files are
            // added.
            const InputPoint point(*this);
            unpacked = unpackArchive(path);
        }
        for (size_t i = 1; i < unpacked.size(); ++i) addAt(unpacked[i], index);
    } else {
        addAt(path, index);
    }
}

std::vector<std::filesystem::directory_entry> folderEntriesByName(const std::string& folder) {
    std::vector<std::filesystem::directory_entry> entries;
    std::error_code error;
    // The listing stops at the first error, keeping what was read before it.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    // Sorting by file name gives a fixed order, whatever order the directory hands back.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    return entries;
}

// Entries in name order, a subfolder's contents right after it; links to folders are not
// followed, so a link loop cannot hold the walk.
void modplayer::addFolder(const std::string& folder, int& index, bool unpack) {
    const std::vector<std::filesystem::directory_entry> entries = folderEntriesByName(folder);
    std::error_code error;
    int done = 0;
    for (const auto& entry : entries) {
        // The dock shows how many entries are still to go and how many are done. A subfolder's
        // walk overwrites these numbers with its own.
        if (playlistUi) playlistUi->setDockNumbers({int(entries.size()) - done, done});
        ++done;
        if (unpack)
            addFileOrArchive(entry.path().string(), index);
        else
            addAt(entry.path().string(), index);
        // The walk descends only when the subfolder option is on, and each subfolder comes right
        // after its own entry.
        if (subdir && entry.is_directory(error) && !entry.is_symlink(error))
            addFolder(entry.path().string(), index, unpack);
    }
}

void modplayer::addDragDroptorecord(const std::vector<std::string>& paths, int index) {
    // One add scope covers the whole drop, so every path goes in under it.
    const AddScope add(*this);
    if (playlistUi) playlistUi->setProgress(true);
    clearSearch();
    int done = 0;
    for (const std::string& path : paths) {
        if (playlistUi) playlistUi->setDockNumbers({int(paths.size()) - done, done});
        ++done;
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            addFolder(path, index);
            // The folder's walk left its own counts in the dock, so they are cleared before the
            // next dropped path.
            if (playlistUi) playlistUi->setDockNumbers({0});
        } else if (lowerCase(extensionOf(fileNameOf(path))) == "m3u") {
            loadm3u(path);
        } else {
            addFileOrArchive(path, index);
        }
    }
    if (playlistUi) playlistUi->reloadTable();
    setPlaylistwindowTitle();
    if (playlistUi) {
        playlistUi->setProgress(false);
        playlistUi->setDockNumbers({0});
    }
}

} // namespace tarnolux
