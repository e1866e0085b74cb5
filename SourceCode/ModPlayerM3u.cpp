// M3U playlists read and written, files and folders chosen in the open panels, and files opened
// by the system.

#include "PathText.h"
#include "Text.h"
#include "modplayer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace tarnolux {

namespace {

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// A path line as the record's path: a web address stays, a relative path is taken from the
// list's own folder.
std::string resolvedPath(const std::string& line, const std::filesystem::path& listFolder) {
    if (line.find("://") != std::string::npos || line.front() == '/') return line;
    return (listFolder / line).lexically_normal().string();
}

// A track name on one line: line breaks would end the information line early.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

} // namespace

void modplayer::loadm3u(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::error_code error;
    const std::filesystem::path listFolder = std::filesystem::absolute(path, error).parent_path();
    std::string comment;
    bool first = true;
    for (std::string line; std::getline(in, line);) {
        if (first && startsWith(line, "\xEF\xBB\xBF")) line.erase(0, 3);
        first = false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        line = mac::stringWithDefaultCStringEncoding(line);
        if (startsWith(line, "#EXTINF")) {
            const size_t comma = line.find(',');
            comment = comma == std::string::npos ? std::string() : line.substr(comma + 1);
            continue;
        }
        if (line.front() == '#') continue; // "#EXTM3U" and other comments
        addeintragtotable(resolvedPath(line, listFolder), -1, comment);
        comment.clear();
    }
    finishAdding();
}

bool modplayer::writeM3u(const std::string& path) const {
    // Written beside the target and renamed over it: a failed write leaves the old list whole.
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << "#EXTM3U\n";
        for (const TrackRecord& r : shownRecords()) {
            if (!r.tbcol2.empty()) {
                char seconds[32];
                std::snprintf(seconds, sizeof seconds, "%.0lf",
                              double(r.tbcol_length.value_or(0)) / 176400.0);
                out << "#EXTINF:" << seconds << "," << oneLine(r.tbcol2) << "\n";
            }
            out << r.tbcol3 << "/" << r.tbcol1 << "\n";
        }
        out.flush();
        if (!out) {
            out.close();
            ::unlink(temporary.c_str());
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) ::unlink(temporary.c_str());
    return !error;
}

void modplayer::finishAdding() {
    if (playlistUi) playlistUi->reloadTable();
    setPlaylistwindowTitle();
    savecurrentplaylist();
}

void modplayer::loadfiles(const std::vector<std::string>& files) {
    int index = -1;
    for (const std::string& file : files) addFileOrArchive(file, index);
    finishAdding();
}

void modplayer::loadlistFromFolder(const std::string& folder) {
    int index = -1;
    addFolder(folder, index, true);
    if (playlistUi) playlistUi->setDockNumbers({0});
    finishAdding();
}

bool modplayer::shouldShowFilename(const std::string& path) const {
    std::error_code error;
    if (!std::filesystem::exists(path, error) || std::filesystem::is_directory(path, error) ||
        !checkExtension)
        return true;
    return knownName(fileext, fileNameOf(path));
}

void modplayer::openFiles(const std::vector<std::string>& paths) {
    if (playlistUi) playlistUi->setProgress(true);
    int last = -1;
    for (const std::string& path : paths) {
        if (active_playlist != MainLibraryName) switchToPlaylistWithName(MainLibraryName);
        if (lowerCase(extensionOf(fileNameOf(path))) == "m3u")
            loadm3u(path);
        else
            last = addeintragtotable(path, -1, "");
    }
    finishAdding();
    if (last != -1 && playlistUi) {
        playlistUi->selectRow(last);
        if (stopPlayback) stopPlayback();
        if (!isactivemodFile() && startPlayback) startPlayback();
    }
    if (playlistUi) playlistUi->setProgress(false);
}

} // namespace tarnolux
