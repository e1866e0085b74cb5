#include "winplayer/playlist/PlaylistFile.h"

#include "winplayer/playlist/PlaylistArchive.h"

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

constexpr std::string_view Header = "TIV-PL-Ver.1.00";
constexpr size_t ChecksumOffset = 16;
// Far beyond a full list with long paths; a bigger file is not read into memory.
constexpr off_t MaxFileSize = 64 * 1024 * 1024;
constexpr int32_t MaxColumnWidth = 0xFFFF;
constexpr int32_t MaxSubtuneCount = 0xFFFF;
constexpr int32_t MaxRate = 0xFFFF;

// The playlist's folder, ending in '/' (empty for a bare file name).
std::string FolderOf(const std::string& playlistPath) {
    const size_t slash = playlistPath.find_last_of('/');
    return slash == std::string::npos ? std::string() : playlistPath.substr(0, slash + 1);
}

// A decimal number in [low, high], digits only; -1 otherwise.
int64_t Number(const std::string& text, int64_t low, int64_t high) {
    if (text.empty() || text.size() > 9) return -1;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value >= low && value <= high ? value : -1;
}

std::string StoredPath(const std::string& path, const std::string& folder, bool isDefault) {
    if (isDefault || folder.empty() || path.compare(0, folder.size(), folder) != 0) return path;
    return '"' + path.substr(folder.size());
}

// A path stored relative to the playlist; separators written by other systems become '/'.
std::string ResolvedPath(const std::string& stored, const std::string& folder) {
    if (stored.empty() || stored[0] != '"') return stored;
    std::string rest = stored.substr(1);
    for (char& c : rest)
        if (c == '\\') c = '/';
    return folder + rest;
}

class Decoder {
  public:
    Decoder(const std::string& bytes, const std::string& path, bool isDefault)
        : Reader(bytes), Bytes(bytes), Folder(FolderOf(path)), Name(path), IsDefault(isDefault) {}

    bool Run(PlaylistFileContents& contents, std::string& error) {
        std::string header;
        if (!Reader.ReadString(header) || header != Header)
            return Fail(error, "it is not a playlist file of this player");
        uint32_t stored = 0;
        if (!Reader.ReadDword(stored)) return Fail(error, "it ends too early");
        if (!VerifyChecksum(Bytes, stored)) return Fail(error, "its checksum is wrong");
        ColumnLayout columns;
        if (!ReadColumns(columns, error)) return false;
        std::vector<PlaylistEntry> entries;
        if (!ReadEntries(entries, error)) return false;
        contents = {std::move(columns), std::move(entries)};
        return true;
    }

  private:
    bool Fail(std::string& error, const std::string& reason) const {
        error = "The playlist \"" + Name + "\" cannot be loaded: " + reason + ".";
        return false;
    }

    bool ReadColumns(ColumnLayout& columns, std::string& error) {
        for (;;) {
            uint32_t format = 0, width = 0, order = 0;
            if (!Reader.ReadDword(format)) return Fail(error, "it ends too early");
            if (static_cast<int32_t>(format) < 0) break;
            if (columns.size() == ColumnCount)
                return Fail(error, "it has more columns than the player's list");
            if (!Reader.ReadDword(width) || !Reader.ReadDword(order)) return Fail(error, "it ends too early");
            if (width > MaxColumnWidth) return Fail(error, "a column width is out of range");
            // Only the alignment bits mean something here.
            const int32_t alignment = static_cast<int32_t>(format & 3);
            columns.push_back(
                {alignment == 3 ? 0 : alignment, static_cast<int32_t>(width), static_cast<int32_t>(order)});
        }
        if (columns.size() != ColumnCount) return Fail(error, "it has fewer columns than the player's list");
        std::vector<bool> seen(ColumnCount, false);
        for (const ColumnRecord& column : columns) {
            if (column.Order < 0 || column.Order >= ColumnCount || seen[column.Order])
                return Fail(error, "its column order is invalid");
            seen[column.Order] = true;
        }
        return true;
    }

    bool ReadEntries(std::vector<PlaylistEntry>& entries, std::string& error) {
        uint32_t count = 0;
        if (!Reader.ReadDword(count)) return Fail(error, "it ends too early");
        // Every entry takes at least one length byte per column and its data word.
        if (count > Reader.Remaining() / (ColumnCount + 4))
            return Fail(error, "its entry count does not match its size");
        bool current = false;
        for (uint32_t u = 0; u < count && u < PlaylistEntries::MaxEntries; ++u) {
            PlaylistEntry entry;
            for (std::string& column : entry.Columns)
                if (!Reader.ReadString(column)) return Fail(error, "it ends too early");
            if (!Reader.ReadDword(entry.Data)) return Fail(error, "it ends too early");
            const std::string which = "entry " + std::to_string(u + 1);
            const int64_t subtunes = Number(entry.Columns[ColSubtuneCount], 1, MaxSubtuneCount);
            if (subtunes < 0) return Fail(error, which + " has no valid subtune count");
            if (Number(entry.Columns[ColSubtune], 1, subtunes) < 0)
                return Fail(error, which + " has no valid subtune number");
            if (Number(entry.Columns[ColRate], 1, MaxRate) < 0)
                return Fail(error, which + " has no valid replay rate");
            std::string& path = entry.Columns[ColPath];
            if (path.empty() || path.find('\0') != std::string::npos)
                return Fail(error, which + " has no valid file name");
            path = ResolvedPath(path, Folder);
            if (!IsDefault || current) entry.Data &= ~EntryCurrent;
            current = current || entry.Has(EntryCurrent);
            entries.push_back(std::move(entry));
        }
        return true;
    }

    ArchiveReader Reader;
    const std::string& Bytes;
    std::string Folder;
    std::string Name;
    bool IsDefault;
};

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    bool ok = fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (ok && status.st_size > MaxFileSize) {
        ::close(fd);
        error = "The playlist \"" + path + "\" cannot be loaded: it is far too large.";
        return false;
    }
    if (ok) {
        bytes.resize(static_cast<size_t>(status.st_size));
        size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) continue;
            ok = got > 0;
            if (ok) done += static_cast<size_t>(got);
        }
    }
    const int saved = errno;
    if (fd >= 0) ::close(fd);
    if (!ok)
        error = "The playlist \"" + path + "\" cannot be read" +
                (fd < 0 ? std::string(": ") + std::strerror(saved) : std::string()) + ".";
    return ok;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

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
    if (path.empty() || path[0] != '/' || fs::exists(path, error)) return path;
    fs::path found = "/";
    for (const fs::path& part : fs::path(path).relative_path()) {
        if (fs::exists(found / part, error)) {
            found /= part;
            continue;
        }
        bool matched = false;
        for (fs::directory_iterator it(found, error), end; !error && it != end; it.increment(error)) {
            if (SameIgnoringCase(it->path().filename().string(), part.string())) {
                found = it->path();
                matched = true;
                break;
            }
        }
        if (!matched) return path;
    }
    return found.string();
}

// Takes a checked entry into the list at the index; -1 when the list is full.
int TakeEntry(PlaylistEntries& list, int index, PlaylistEntry entry) {
    entry.Columns[ColPath] = FindIgnoringCase(entry.Columns[ColPath]);
    const int row = list.InsertEntry(index, std::move(entry));
    if (row >= 0) list.CheckMissing(row);
    return row;
}

} // namespace

std::string WithPlaylistExtension(const std::string& path) {
    return path.size() >= 4 && SameIgnoringCase(path.substr(path.size() - 4), ".tvl") ? path : path + ".tvl";
}

ColumnLayout DefaultColumnLayout() {
    return {{0, 134, 0}, {0, 96, 1}, {2, 26, 2}, {2, 50, 3}, {0, 0, 4}, {0, 0, 5}, {0, 0, 6}};
}

std::string EncodePlaylist(const ColumnLayout& columns, const std::vector<PlaylistEntry>& entries,
                           const std::string& playlistPath, bool isDefault) {
    const ColumnLayout& layout = columns.size() == ColumnCount ? columns : DefaultColumnLayout();
    const std::string folder = FolderOf(playlistPath);
    ArchiveWriter archive;
    archive.WriteString(Header);
    archive.WriteDword(0); // the checksum's place
    for (const ColumnRecord& column : layout) {
        archive.WriteDword(static_cast<uint32_t>(column.Format));
        archive.WriteDword(static_cast<uint32_t>(column.Width));
        archive.WriteDword(static_cast<uint32_t>(column.Order));
    }
    archive.WriteDword(0xFFFFFFFF);
    archive.WriteDword(static_cast<uint32_t>(entries.size()));
    for (const PlaylistEntry& entry : entries) {
        for (int j = 0; j < ColumnCount; ++j)
            archive.WriteString(j == ColPath ? StoredPath(entry.Columns[j], folder, isDefault)
                                             : entry.Columns[j]);
        archive.WriteDword(entry.Data);
    }
    archive.PatchDword(ChecksumOffset, archive.Checksum());
    return archive.Bytes();
}

bool DecodePlaylist(const std::string& bytes, const std::string& playlistPath, bool isDefault,
                    PlaylistFileContents& contents, std::string& error) {
    return Decoder(bytes, playlistPath, isDefault).Run(contents, error);
}

bool ReadPlaylistFile(const std::string& path, bool isDefault, PlaylistFileContents& contents,
                      std::string& error) {
    std::string bytes;
    return ReadWholeFile(path, bytes, error) && DecodePlaylist(bytes, path, isDefault, contents, error);
}

bool SavePlaylist(const std::string& path, const PlaylistEntries& list, const ColumnLayout& columns,
                  bool isDefault, std::string& error) {
    std::vector<PlaylistEntry> entries;
    for (int i = 0; i < list.Count(); ++i) entries.push_back(list.Entry(i));
    const std::string bytes = EncodePlaylist(columns, entries, path, isDefault);

    struct stat status {};
    const bool exists = ::stat(path.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) {
        error = "The playlist cannot be saved: \"" + path + "\" is not a file.";
        return false;
    }
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    // The error of a step that failed; never 0, so that no failure passes for success.
    const auto failed = [] { return errno != 0 ? errno : EIO; };
    int failure = fd < 0 ? failed() : 0;
    if (fd >= 0) {
        const mode_t mode = exists ? status.st_mode & 07777 : 0644;
        if (::fchmod(fd, mode) != 0 || !WriteAll(fd, bytes) || ::fsync(fd) != 0) failure = failed();
        if (::close(fd) != 0 && failure == 0) failure = failed();
        if (failure == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) failure = failed();
        if (failure != 0) ::unlink(temporary.c_str());
    }
    if (failure != 0)
        error = "The playlist \"" + path + "\" cannot be saved: " + std::strerror(failure) +
                ". The file on disk is unchanged.";
    return failure == 0;
}

bool LoadPlaylist(const std::string& path, PlaylistEntries& list, ColumnLayout& columns, bool isDefault,
                  std::string& error) {
    PlaylistFileContents contents;
    if (!ReadPlaylistFile(path, isDefault, contents, error)) return false;
    list.DeleteAll();
    for (PlaylistEntry& entry : contents.Entries)
        if (TakeEntry(list, -1, std::move(entry)) < 0) break;
    columns = std::move(contents.Columns);
    return true;
}

int InsertPlaylistFile(PlaylistEntries& list, const std::string& path, int index, std::string& error) {
    PlaylistFileContents contents;
    if (!ReadPlaylistFile(path, false, contents, error)) return index;
    for (PlaylistEntry& entry : contents.Entries) {
        const int row = TakeEntry(list, index, std::move(entry));
        if (row < 0) break;
        index = row + 1;
    }
    return index;
}
