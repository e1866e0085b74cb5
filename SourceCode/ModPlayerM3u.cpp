// M3U playlists read and written, files and folders chosen in the open panels, and files opened
// by the system.

#include "PathText.h"
#include "TRNDownloader.h"
#include "Text.h"
#include "modplayer.h"
#include "platform/files/RegularFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <unistd.h>

namespace tarnolux {

namespace {

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// A list or a line beyond these is no playlist anyone wrote; a path is never longer than a line.
constexpr uint64_t MaxListBytes = uint64_t(64) << 20;
constexpr size_t MaxLineBytes = 4096;

// A path line as the record's path: a local file address becomes its path, as on the command line;
// other addresses stay; a relative path is taken from the list's own folder.
std::string resolvedPath(const std::string& line, const std::filesystem::path& listFolder) {
    if (const std::string local = localPathFromArgument(line); local != line && local.front() == '/')
        return local;
    if (line.find("://") != std::string::npos || line.front() == '/') return line;
    return (listFolder / line).lexically_normal().string();
}

// The path a line names. File names are bytes: a line that is not UTF-8 names the file of
// exactly those bytes when there is one (as this program writes them); else it is read as text, as
// lists written in an 8-bit encoding for UTF-8 names are.
std::string pathOfLine(const std::string& bytes, const std::string& text,
                       const std::filesystem::path& listFolder) {
    if (bytes != text) {
        std::string path = resolvedPath(bytes, listFolder);
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) return path;
    }
    return resolvedPath(text, listFolder);
}

// A track name on one line: line breaks would end the information line early.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

} // namespace

void modplayer::loadm3u(const std::string& path) {
    const AddScope add(*this);
    // Only a regular file: a named pipe would wait for a writer for ever, a device never end.
    const RegularFile file(path, EmptyFile::Allowed);
    if (!file) {
        if (file.Refusal() != FileRefusal::CannotOpen)
            std::cerr << "cannot read the playlist " << path << ": it " << FileRefusalText(file.Refusal())
                      << "\n";
        return;
    }
    if (file.Size() > MaxListBytes) {
        std::cerr << "cannot read the playlist " << path << ": it is larger than " << (MaxListBytes >> 20)
                  << " MB\n";
        return;
    }
    std::error_code error;
    const std::filesystem::path listFolder = std::filesystem::absolute(path, error).parent_path();
    std::string comment;
    bool first = true;
    const auto take = [&](std::string line) {
        if (first && startsWith(line, "\xEF\xBB\xBF")) line.erase(0, 3);
        first = false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) return;
        const std::string text = mac::stringWithDefaultCStringEncoding(line);
        if (startsWith(text, "#EXTINF")) {
            const size_t comma = text.find(',');
            comment = comma == std::string::npos ? std::string() : text.substr(comma + 1);
            return;
        }
        if (text.front() == '#') return; // "#EXTM3U" and other comments
        addeintragtotable(pathOfLine(line, text, listFolder), -1, comment);
        comment.clear();
    };

    std::vector<char> block(65536);
    std::string line;
    bool overlong = false;
    size_t refused = 0;
    uint64_t offset = 0;
    // Read up to the size found at the open: a file that grows meanwhile is not followed.
    while (offset < file.Size()) {
        const size_t count =
            file.ReadAt(block.data(), size_t(std::min<uint64_t>(block.size(), file.Size() - offset)), offset);
        if (count == 0) break;
        offset += count;
        for (size_t i = 0; i < count; ++i) {
            if (block[i] == '\n') {
                if (overlong)
                    ++refused;
                else
                    take(std::move(line));
                line.clear();
                overlong = false;
            } else if (overlong || line.size() == MaxLineBytes) {
                overlong = true;
                line.clear();
            } else {
                line += block[i];
            }
        }
    }
    if (overlong)
        ++refused;
    else if (!line.empty())
        take(std::move(line));
    if (refused > 0)
        std::cerr << "skipped " << refused << " line(s) of the playlist " << path << " longer than "
                  << MaxLineBytes << " bytes\n";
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
    const AddScope add(*this);
    int index = -1;
    for (const std::string& file : files)
        if (!leaveOutNamedFile(file)) addFileOrArchive(file, index);
    finishAdding();
}

void modplayer::loadlistFromFolder(const std::string& folder) {
    const AddScope add(*this);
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

std::vector<modplayer::LeftOutFile> modplayer::openFiles(const std::vector<std::string>& paths) {
    if (playlistUi) playlistUi->setProgress(true);
    // The add ends when its last file plays.
    const AddScope add(*this);
    int last = -1;
    // Files the library and the shown list hold already change nothing that a save would keep
    // (the selected row is kept at the end): with a large library a save takes seconds.
    const size_t inLibrary = main_record.size(), shown = record.size();
    const std::string playlist = active_playlist;
    bool listRead = false;
    for (const std::string& path : paths) {
        if (active_playlist != MainLibraryName) switchToPlaylistWithName(MainLibraryName);
        if (lowerCase(extensionOf(fileNameOf(path))) != "m3u")
            last = addNamedFile(path, -1);
        else if (const RegularFile list(path, EmptyFile::Allowed); !list)
            leftOut.push_back({path, std::string("the list ") + FileRefusalText(list.Refusal())});
        else {
            loadm3u(path);
            listRead = true;
        }
    }
    if (listRead || main_record.size() != inLibrary || record.size() != shown || active_playlist != playlist)
        finishAdding();
    if (last != -1 && playlistUi) {
        // last is a row of the playlist; while a search is shown the table's rows are the
        // search result's, which may not hold the file at all. The file itself plays.
        const TrackRecord opened = record[size_t(last)];
        const std::vector<TrackRecord>& shown = shownRecords();
        const auto row = std::find_if(shown.begin(), shown.end(),
                                      [&](const TrackRecord& r) { return r.sameFile(opened); });
        playlistUi->selectRow(row == shown.end() ? -1 : int(row - shown.begin()));
        if (stopPlayback) stopPlayback();
        if (!isactivemodFile() && playRecord) playRecord(opened);
    }
    if (playlistUi) playlistUi->setProgress(false);
    std::vector<LeftOutFile> named;
    for (const LeftOutFile& file : leftOut)
        if (std::find(paths.begin(), paths.end(), file.path) != paths.end()) named.push_back(file);
    return named;
}

} // namespace tarnolux
