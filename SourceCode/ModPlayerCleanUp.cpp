// Taking records out: deleting the selected ones (and their files in the music folder), resetting
// play counts, and the two library clean-ups.

#include "Localizable.h"
#include "PathText.h"
#include "PlaylistTableRules.h"
#include "RecordSort.h"
#include "Workspace.h"
#include "modplayer.h"

#include <algorithm>
#include <filesystem>

namespace tarnolux {

namespace {

bool holds(const std::vector<TrackRecord>& records, const TrackRecord& r) {
    return std::any_of(records.begin(), records.end(), [&](const TrackRecord& x) { return x.sameFile(r); });
}

} // namespace

// Only files the player keeps in its own music folder go to the Trash; a record pointing
// anywhere else only leaves the library.
bool modplayer::inMusicFolder(const TrackRecord& r) const {
    const std::string music = musicFolderPath();
    if (music.empty() || isWebRecord(r)) return false;
    return r.tbcol3 == music || r.tbcol3.compare(0, music.size() + 1, music + "/") == 0;
}

void modplayer::deleteonkeydown(bool fromLibrary) {
    if (playlistUi == nullptr) return;
    const std::vector<TrackRecord>& shown = shownRecords();
    const std::vector<int> rows = playlistUi->selectedRows();
    const int selected = playlistUi->selectedRow();
    if (rows.empty() || selected < 0 || size_t(selected) >= shown.size()) return;
    const bool libraryShown = active_playlist == MainLibraryName;
    if (libraryShown || fromLibrary) {
        const std::string remove = localizedString(checkusemusic ? "deletetracks" : "removetracks");
        if (!playlistUi->confirm(localizedString("deletetracks"),
                                 localizedString(checkusemusic ? "wanttodeletefrommusiclib" : "wanttodelete"),
                                 localizedString("keepTracks"), remove))
            return;
    }
    std::vector<TrackRecord> removed;
    for (int row : rows) {
        if (row < 0 || size_t(row) >= shown.size() || holds(removed, shown[size_t(row)])) continue;
        const TrackRecord& r = shown[size_t(row)];
        if (isPlayingRecord && isPlayingRecord(r) && stopPlayback) stopPlayback();
        if (libraryShown && checkusemusic && inMusicFolder(r)) mac::recycleFile(r.fullPath());
        removed.push_back(r);
    }
    const auto gone = [&](const TrackRecord& r) { return holds(removed, r); };
    std::erase_if(record, gone);
    if (search) std::erase_if(searchrecord, gone);
    if (libraryShown) {
        main_record = record;
    } else if (fromLibrary) {
        for (const TrackRecord& r : main_record)
            if (gone(r) && checkusemusic && inMusicFolder(r)) mac::recycleFile(r.fullPath());
        std::erase_if(main_record, gone);
    }
    savecurrentplaylist();
    playlistUi->selectRow(-1);
    if (selected > 0) playlistUi->selectRow(selected - 1);
    setPlaylistwindowTitle();
}

void modplayer::resetCounter() {
    if (playlistUi == nullptr) return;
    const std::vector<int> rows = playlistUi->selectedRows();
    std::vector<TrackRecord>& shown = search ? searchrecord : record;
    if (rows.empty() || rows.front() < 0 || size_t(rows.front()) >= shown.size()) return;
    for (int row : rows) {
        if (row < 0 || size_t(row) >= shown.size()) continue;
        TrackRecord reset = shown[size_t(row)];
        reset.tbcol4.assign(1, '0'); // (a literal trips a false -Wrestrict in g++ 12)
        if (search) std::replace(record.begin(), record.end(), shown[size_t(row)], reset);
        // A playlist shows the library's records when it is shown again: the library's record
        // of the file is reset too, or the old count would come back.
        if (active_playlist != MainLibraryName)
            for (TrackRecord& r : main_record)
                if (r.sameFile(reset)) r.tbcol4 = reset.tbcol4;
        shown[size_t(row)] = reset;
    }
    if (active_playlist == MainLibraryName) main_record = record;
    playlistUi->reloadTable();
    savecurrentplaylist();
}

void modplayer::deleteDuplicates() {
    std::vector<TrackRecord> sorted = main_record;
    sortRecords(sorted, "tbcol1", false);
    std::vector<bool> marked(sorted.size(), false);
    // Within a run of names equal but for case, a record is dropped when a later one is the
    // same file; the last of each file stays.
    for (size_t i = 0; i < sorted.size(); ++i) {
        const std::string name = lowerCase(sorted[i].tbcol1);
        for (size_t j = i + 1; j < sorted.size() && lowerCase(sorted[j].tbcol1) == name; ++j)
            if (sorted[j].sameFile(sorted[i])) {
                marked[i] = true;
                break;
            }
    }
    main_record.clear();
    for (size_t i = 0; i < sorted.size(); ++i)
        if (!marked[i]) main_record.push_back(std::move(sorted[i]));
}

void modplayer::deleteDuplicateSongs() {
    if (playlistUi) playlistUi->setProgress(true);
    deleteDuplicates();
    if (playlistUi) playlistUi->setProgress(false);
    showActivePlaylistAnew();
}

void modplayer::deleteNonMusicFiles() {
    if (playlistUi) playlistUi->setProgress(true);
    std::vector<TrackRecord> sorted = main_record;
    sortRecords(sorted, "tbcol1", false);
    std::vector<TrackRecord> kept;
    bool stopped = false;
    for (TrackRecord& r : sorted) {
        if (playlistUi) playlistUi->setStatusText(localizedFormat("CheckNonModuleSong", r.tbcol1), true);
        const std::string path = r.fullPath();
        const std::string extension = extensionOf(r.tbcol1);
        std::error_code error;
        // A web record has no file to look at; a file whose folder is gone may sit on a medium
        // that is not mounted now.
        const bool unreachable = !isWebRecord(r) && !std::filesystem::exists(r.tbcol3, error);
        if (stopped || isWebRecord(r) || unreachable || modInfoReader.identifyModTypeAtPath(path) ||
            extension == "mdz" || extension == "zip" || extension == "lha" || extension == "umx" ||
            playsAnyway(path, stopped)) {
            kept.push_back(std::move(r));
            continue;
        }
        if (playlistUi) playlistUi->setStatusText(localizedFormat("removeNonModuleSong", r.tbcol1), true);
    }
    main_record = std::move(kept);
    showActivePlaylistAnew();
    if (playlistUi) {
        playlistUi->setProgress(false);
        playlistUi->setStatusText(versionStatusText(), false);
    }
}

// The header signatures know fewer formats than the libraries play: a file they do not name is
// still a module when a library loads it. The libraries meet the file in a reader process, as
// before playback; a stopped wait keeps the file (and ends the asking).
bool modplayer::playsAnyway(const std::string& path, bool& stopped) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    const ReaderProcess::Result result = reader.plays(path);
    if (result.cancelled) stopped = true;
    return result.cancelled || result.reading.has_value();
}

// After a clean-up of the library: the shown playlist follows it and everything is stored.
void modplayer::showActivePlaylistAnew() {
    if (active_playlist == MainLibraryName)
        record = main_record;
    else if (isSmartPlaylist(active_playlist))
        updateIntPlaylist(active_playlist == "Most Played" ? 4 : active_playlist == "Last Added" ? 5 : 6);
    else
        updateLocalWithMainplayist();
    if (search) updateSearch();
    savecurrentplaylist();
    setPlaylistwindowTitle();
}

} // namespace tarnolux
