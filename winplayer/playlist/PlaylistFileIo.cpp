// Playlist files on disk: read whole, saved through a temporary file, taken into the list.
#include "winplayer/playlist/PlaylistFile.h"

#include "platform/files/ReplaceFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Far beyond a full list with long paths; a bigger file is not read into memory.
constexpr off_t MaxFileSize = 64 * 1024 * 1024;

// On failure, error names the file. It adds the system's reason only when open itself failed.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    // Not blocking on a pipe of that name: only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status {};
    // A folder, a device or a failed fstat all leave ok false and give the plain "cannot be read"
    // message.
    bool ok = fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (ok && status.st_size > MaxFileSize) {
        ::close(fd);
        error = "The playlist \"" + path + "\" cannot be loaded: it is far too large.";
        return false;
    }
    if (ok) {
        bytes.resize(static_cast<size_t>(status.st_size));
        size_t done = 0;
        // read may return fewer bytes than asked, so this loops. EINTR retries, and a 0 before the
        // size is reached fails the read, for example when the file shrank meanwhile.
        while (ok && done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) continue;
            ok = got > 0;
            if (ok) done += static_cast<size_t>(got);
        }
    }
    // errno is saved before close can overwrite it.
    const int saved = errno;
    if (fd >= 0) ::close(fd);
    if (!ok)
        error = "The playlist \"" + path + "\" cannot be read" +
                (fd < 0 ? std::string(": ") + std::strerror(saved) : std::string()) + ".";
    return ok;
}

// Lengths must match first, then each byte is compared after tolower, so ".TVL" equals ".tvl".
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Lists written elsewhere may hold paths in another letter case: when the exact name is missing,
// each missing step is looked up among its folder's names without regard to case.
std::string FindIgnoringCase(const std::string& path) {
    std::error_code error;
    // Relative paths and paths that exist as written come back unchanged. "/Music/a.SID" with only
    // "/music/A.sid" on disk is resolved step by step.
    if (path.empty() || path[0] != '/' || fs::exists(path, error)) return path;
    fs::path found = "/";
    for (const fs::path& part : fs::path(path).relative_path()) {
        if (fs::exists(found / part, error)) {
            found /= part;
            continue;
        }
        bool matched = false;
        // The first name in the folder's iteration order that matches wins. A folder that cannot
        // be read sets error and ends the scan without a match.
        for (fs::directory_iterator it(found, error), end; !error && it != end; it.increment(error)) {
            if (SameIgnoringCase(it->path().filename().string(), part.string())) {
                found = it->path();
                matched = true;
                break;
            }
        }
        // If any step has no match, the path is returned as stored, and CheckMissing then decides
        // by that path.
        if (!matched) return path;
    }
    return found.string();
}

// Takes a checked entry into the list at the index; -1 when the list is full.
int TakeEntry(PlaylistEntries& list, int index, PlaylistEntry entry) {
    // The path is resolved before insertion, so CheckMissing tests the path the entry keeps.
    entry.Columns[ColPath] = FindIgnoringCase(entry.Columns[ColPath]);
    const int row = list.InsertEntry(index, std::move(entry));
    if (row >= 0) list.CheckMissing(row);
    return row;
}

// What the user is told when the list was full before the file's entries were all in.
void CountLeftOut(const std::string& path, uint32_t stored, uint32_t taken, std::string& notice) {
    // stored also counts entries beyond MaxEntries: a file of 1200 entries loaded into an empty
    // list takes 1000 and reports 200 left out.
    if (taken >= stored) return;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    notice = LeftOutNotice("The playlist \"" + name + "\"", false, stored, stored - taken);
}

} // namespace

std::string WithPlaylistExtension(const std::string& path) {
    // "song.TVL" is kept as it is; "song" becomes "song.tvl" and "a.tv" becomes "a.tv.tvl".
    return path.size() >= 4 && SameIgnoringCase(path.substr(path.size() - 4), ".tvl") ? path : path + ".tvl";
}
bool ReadPlaylistFile(const std::string& path, bool isDefault, PlaylistFileContents& contents,
                      std::string& error) {
    std::string bytes;
    return ReadWholeFile(path, bytes, error) && DecodePlaylist(bytes, path, isDefault, contents, error);
}

bool SavePlaylist(const std::string& path, const PlaylistEntries& list, const ColumnLayout& columns,
                  bool isDefault, std::string& error) {
    std::vector<PlaylistEntry> entries;
    // The entries are copied because EncodePlaylist takes a vector.
    for (int i = 0; i < list.Count(); ++i) entries.push_back(list.Entry(i));
    const std::string bytes = EncodePlaylist(columns, entries, path, isDefault);

    struct stat status {};
    // A path that does not exist passes, since stat fails, and is created. An existing folder or
    // device is refused before anything is written.
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        error = "The playlist cannot be saved: \"" + path + "\" is not a file.";
        return false;
    }
    std::string reason;
    const Replacement left = ReplaceFileContents(
        path, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), reason);
    if (left == Replacement::Done) return true;
    // FileLeftSentence(left) tells the user how ReplaceFileContents left the file on disk.
    error = "The playlist \"" + path + "\" cannot be saved: " + reason + ". " + FileLeftSentence(left);
    return false;
}

bool LoadPlaylist(const std::string& path, PlaylistEntries& list, ColumnLayout& columns, bool isDefault,
                  std::string& error) {
    PlaylistFileContents contents;
    // The list is cleared only after the whole file has passed every check.
    if (!ReadPlaylistFile(path, isDefault, contents, error)) return false;
    list.DeleteAll();
    uint32_t taken = 0;
    for (PlaylistEntry& entry : contents.Entries) {
        // The loop stops at the first row the list refuses because it is full; taken counts only
        // the rows inserted.
        if (TakeEntry(list, -1, std::move(entry)) < 0) break;
        ++taken;
    }
    columns = std::move(contents.Columns);
    // error may be set here although the load returns true.
    CountLeftOut(path, contents.StoredCount, taken, error);
    return true;
}

int InsertPlaylistFile(PlaylistEntries& list, const std::string& path, int index, std::string& error) {
    PlaylistFileContents contents;
    // isDefault is false, so every current mark is cleared. A file that cannot be read returns the
    // index unchanged.
    if (!ReadPlaylistFile(path, false, contents, error)) return index;
    uint32_t taken = 0;
    for (PlaylistEntry& entry : contents.Entries) {
        const int row = TakeEntry(list, index, std::move(entry));
        if (row < 0) break;
        // Each entry goes behind the one just placed, which keeps the file's order. With index -1,
        // the first entry is appended at row r and the next ones go to r + 1, which is past the
        // end and so also appends.
        index = row + 1;
        ++taken;
    }
    CountLeftOut(path, contents.StoredCount, taken, error);
    return index;
}
