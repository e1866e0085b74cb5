// Making library records: which paths are taken, what a new record holds, the music-folder
// import, and refreshing the song information of records.

#include "Localizable.h"
#include "PathText.h"
#include "modplayer.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <unistd.h>

namespace tarnolux {

namespace {

// Stored dates keep whole seconds; so does the record in memory.
TrackRecord::Date now() {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

} // namespace

int modplayer::addeintragtotable(const std::string& path, int index, const std::string& comment) {
    const std::string name = fileNameOf(path);
    if (checkExtension && !knownName(fileext, name)) return -1;
    std::error_code error;
    if (name.empty() || name[0] == '.' || std::filesystem::is_directory(path, error)) return -1;

    // A record is one file: its folder and name. With the music folder in use, a file of that
    // name there is the one the record would point to. A file the library knows is not read again.
    const auto sameAs = [&](const std::string& folder) {
        return std::find_if(main_record.begin(), main_record.end(),
                            [&](const TrackRecord& r) { return r.tbcol1 == name && r.tbcol3 == folder; });
    };
    const std::string music = musicFolderPath();
    auto known = sameAs(folderOf(path));
    if (known == main_record.end() && checkusemusic && !music.empty()) known = sameAs(music);
    TrackRecord used;
    if (known != main_record.end()) {
        used = *known;
    } else {
        TrackRecord added = newRecord(path, comment);
        if (checkusemusic)
            importIntoMusicFolder(added);
        else if (playlistUi)
            playlistUi->setStatusText(localizedString("AddFileToMainList") + " " + name, true);
        main_record.push_back(added);
        used = added;
    }
    if (playlistUi) playlistUi->setStatusText(versionStatusText(), false);

    const auto shown =
        std::find_if(record.begin(), record.end(), [&](const TrackRecord& r) { return r.sameFile(used); });
    if (shown != record.end()) return static_cast<int>(shown - record.begin());
    if (index < 0 || size_t(index) >= record.size()) {
        record.push_back(used);
        return static_cast<int>(record.size() - 1);
    }
    record.insert(record.begin() + index, used);
    return index;
}

TrackRecord modplayer::newRecord(const std::string& path, const std::string& comment) {
    TrackRecord added;
    added.tbcol1 = fileNameOf(path);
    added.tbcol2 = comment.empty() ? modInfoReader.loadModTrackNameFromFile(path) : comment;
    added.tbcol_tracker = modInfoReader.loadModTypFromFile(path);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    added.tbcol_size = error ? 0 : static_cast<int64_t>(size);
    measure(added, path, comment.empty());
    added.tbcol3 = folderOf(path);
    added.tbcol4.assign(1, '0'); // (a literal here trips a false -Wrestrict in g++ 12)
    added.tbcol5 = now();
    added.tbcol6.reset();
    return added;
}

// Length, and for an archive also track and type name, of the module the path holds. False when
// an archive unpacks to no module; the record then keeps what the archive file itself gave.
bool modplayer::measure(TrackRecord& measured, const std::string& path, bool readTrackName) {
    std::string file = path;
    bool unpacked = true;
    if (isArchivePath(path)) {
        const std::vector<std::string> result =
            unpackArchive ? unpackArchive(path) : std::vector<std::string>();
        if (result.size() >= 2) {
            file = result[1];
            if (readTrackName) measured.tbcol2 = modInfoReader.loadModTrackNameFromFile(file);
            measured.tbcol_tracker = modInfoReader.loadModTypFromFile(file);
        } else {
            unpacked = false;
        }
    }
    const bool scan = settings.milkyplayScanSubSongs;
    const int seconds = milkyplay ? milkyplay->getSongLengthFromFile(file, scan, -1)
                                  : mac::KVMilkyPlay().getSongLengthFromFile(file, scan, -1);
    int64_t length = int64_t(seconds) * 176400;
    if (length == 0) length = modInfoReader.getSongLengthFromFile(file);
    measured.tbcol_length = length;
    return unpacked;
}

std::string modplayer::musicFolderPath() const {
    std::string folder = musicFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

void modplayer::importIntoMusicFolder(TrackRecord& added) {
    const std::string folder = musicFolderPath();
    if (folder.empty()) return;
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) return;
    const std::string target = folder + "/" + added.tbcol1;
    if (std::filesystem::exists(target, error)) {
        added.tbcol3 = folder;
        return;
    }
    if (playlistUi) playlistUi->setStatusText(localizedString("copyImportFile") + " " + added.tbcol1, true);
    if (std::filesystem::copy_file(added.fullPath(), target, error) && !error) added.tbcol3 = folder;
}

void modplayer::reloadSongLength() {
    const std::vector<TrackRecord>& shown = shownRecords();
    const std::vector<int> rows = playlistUi ? playlistUi->selectedRows() : std::vector<int>();
    if (rows.empty() || rows.front() < 0 || size_t(rows.front()) >= shown.size()) return;
    if (playlistUi) playlistUi->setProgress(true);
    for (size_t i = 0; i < rows.size(); ++i) {
        const size_t row = size_t(rows[i]);
        if (row >= shown.size()) continue;
        const TrackRecord old = shown[row];
        const std::string path = old.fullPath();
        std::error_code error;
        if (!std::filesystem::exists(path, error) || ::access(path.c_str(), R_OK) != 0) continue;
        if (playlistUi) {
            playlistUi->setStatusText(localizedString("ReloadSongInformationsFrom") + " " + old.tbcol1, true);
            playlistUi->setDockNumbers({int(rows.size() - i), int(i)});
        }
        TrackRecord updated = old;
        if (!isArchivePath(path)) {
            updated.tbcol2 = modInfoReader.loadModTrackNameFromFile(path);
            updated.tbcol_tracker = modInfoReader.loadModTypFromFile(path);
        }
        if (!measure(updated, path, true)) continue;
        if (search) {
            const auto inList = std::find(record.begin(), record.end(), old);
            if (inList != record.end()) *inList = updated;
            searchrecord[row] = updated;
        } else {
            record[row] = updated;
        }
    }
    if (active_playlist == MainLibraryName) main_record = record;
    if (playlistUi) playlistUi->reloadTable();
    savecurrentplaylist();
    if (playlistUi) {
        playlistUi->setStatusText(versionStatusText(), false);
        playlistUi->setProgress(false);
        playlistUi->setDockNumbers({0});
    }
}

} // namespace tarnolux
