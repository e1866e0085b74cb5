// The music folder: choosing it, and moving the library's files when it changes.

#include "FileMove.h"
#include "Localizable.h"
#include "PlaylistStore.h"
#include "PlaylistTableRules.h"
#include "StoredPlaylists.h"
#include "UserDefaults.h"
#include "modplayer.h"

#include <iostream>
#include <map>
#include <unordered_map>

namespace tarnolux {

namespace {

std::string withoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

} // namespace

void modplayer::setCheckUseMusic(bool on) {
    checkusemusic = on;
    if (!on || !musicFolder.empty()) return;
    selectmusicplace();
    if (musicFolder.empty()) checkusemusic = false;
}

void modplayer::selectmusicplace() {
    const std::optional<std::string> chosen =
        chooseFolder ? chooseFolder(localizedString("SelectMusicFolder")) : std::nullopt;
    if (!chosen || chosen->empty()) return;
    const std::string folder = withoutTrailingSlash(*chosen);
    if (folder == withoutTrailingSlash(musicFolder)) return;
    const bool move = playlistUi && playlistUi->confirm(
                                        localizedString("movetrackstitle"), localizedString("movetrackstext"),
                                        localizedString("movetracksabort"), localizedString("movetracksok"));
    if (!move) {
        checkusemusic = false;
        musicFolder.clear();
        return;
    }
    moveFilesToNewPlace(folder, "", true);
    checkusemusic = true;
    musicFolder = folder;
    if (defaults) {
        defaults->setString("TextMusicPlace", folder);
        defaults->synchronize();
    }
}

void modplayer::moveFilesToNewPlace(const std::string& newFolder, const std::string& oldFolder, bool move) {
    const std::string target = withoutTrailingSlash(newFolder);
    const std::string old = withoutTrailingSlash(oldFolder);
    if (target == old || defaults == nullptr) return;
    const WorkScope work(*this);
    // What is only in memory would be lost when the lists are read back below.
    if (move) savecurrentplaylist();

    // A file in several playlists moves once; its later records follow it.
    std::map<std::string, bool> moved;
    std::vector<LeftOutFile> notMoved;
    // Whoever follows a record by its folder (the playing track) learns the new one.
    const auto pointAtTarget = [&](TrackRecord& r) {
        if (r.tbcol3 == target) return;
        if (recordFolderChanged) recordFolderChanged(r.tbcol1, r.tbcol3, target);
        r.tbcol3 = target;
    };
    const auto rewrite = [&](const std::string&, std::vector<TrackRecord>& records) {
        for (TrackRecord& r : records) {
            // A web record's folder is its address.
            if (isWebRecord(r) || (!old.empty() && r.tbcol3 != old)) continue;
            if (!move || r.tbcol3 == target) {
                pointAtTarget(r);
                continue;
            }
            // A record without a full folder names no file of its own.
            if (r.tbcol3.empty() || r.tbcol3[0] != '/') continue;
            const std::string source = r.fullPath();
            const std::string destination = target + "/" + r.tbcol1;
            if (playlistUi)
                playlistUi->setStatusText(localizedString("moveImportFile") + " " + r.tbcol1, true);
            if (const auto earlier = moved.find(source); earlier != moved.end()) {
                if (earlier->second) pointAtTarget(r);
                continue;
            }
            std::string error;
            const FileMoveResult result = moveFileNoReplace(source, destination, error);
            const bool there = result == FileMoveResult::Moved || result == FileMoveResult::SameFile;
            if (result == FileMoveResult::DestinationExists) error = "another file of that name is there";
            if (!error.empty())
                std::cerr << "Error moving file from " << source << " to " << destination << ": " << error
                          << "\n";
            if (!there) notMoved.push_back({source, error});
            moved[source] = there;
            if (!there) continue;
            const std::string from = r.tbcol3;
            pointAtTarget(r);
            // The interface acts on input between files; the records it shows meanwhile point
            // at the files where they are now.
            followMovedFile(r.tbcol1, from, target);
            respondBetweenFiles();
        }
    };
    rewriteStoredPlaylists(*defaults, rewrite);
    if (!move) return;

    // The player went on meanwhile: what it counted of the tracks that played stays.
    const std::vector<TrackRecord> library = std::move(main_record), shown = std::move(record);
    main_record = loadPlaylist(*defaults, MainLibraryName);
    record = loadPlaylist(*defaults, active_playlist);
    const bool counted = keepPlayCounts(main_record, library);
    if (keepPlayCounts(record, shown) || counted) savecurrentplaylist();
    if (search) updateSearch();
    if (playlistUi) {
        playlistUi->reloadTable();
        playlistUi->setStatusText(localizedString("moveImportFileFinished"), true);
    }
    if (!notMoved.empty() && reportNotMoved) reportNotMoved(notMoved);
}

bool modplayer::keepPlayCounts(std::vector<TrackRecord>& read, const std::vector<TrackRecord>& before) {
    std::unordered_map<std::string, const TrackRecord*> counted;
    for (const TrackRecord& r : before) counted.emplace(r.fullPath(), &r);
    bool changed = false;
    for (TrackRecord& r : read) {
        const auto found = counted.find(r.fullPath());
        if (found == counted.end() || !r.sameFile(*found->second)) continue;
        if (r.tbcol4 == found->second->tbcol4 && r.tbcol6 == found->second->tbcol6) continue;
        r.tbcol4 = found->second->tbcol4;
        r.tbcol6 = found->second->tbcol6;
        changed = true;
    }
    return changed;
}

void modplayer::followMovedFile(const std::string& name, const std::string& from, const std::string& to) {
    for (std::vector<TrackRecord>* list : {&main_record, &record, &searchrecord})
        for (TrackRecord& r : *list)
            if (r.tbcol1 == name && r.tbcol3 == from) r.tbcol3 = to;
}

} // namespace tarnolux
