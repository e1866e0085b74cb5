// The bytes of playlist files: layout, checksum and every check of what a file holds.
#include "winplayer/playlist/PlaylistFile.h"

#include "winplayer/playlist/PlaylistArchive.h"

namespace {

// ChecksumOffset 16 is one length byte plus these 15 characters, so the checksum dword follows the
// header directly, where EncodePlaylist patches it.
constexpr std::string_view Header = "TIV-PL-Ver.1.00";
constexpr size_t ChecksumOffset = 16;
constexpr int32_t MaxColumnWidth = 0xFFFF;
constexpr int32_t MaxSubtuneCount = 0xFFFF;
constexpr int32_t MaxRate = 0xFFFF;

// The playlist's folder, ending in '/' (empty for a bare file name).
std::string FolderOf(const std::string& playlistPath) {
    // "/m/list.tvl" gives "/m/", and "list.tvl" gives "", which makes StoredPath keep every path
    // whole.
    const size_t slash = playlistPath.find_last_of('/');
    return slash == std::string::npos ? std::string() : playlistPath.substr(0, slash + 1);
}

// A decimal number in [low, high], digits only; -1 otherwise.
int64_t Number(const std::string& text, int64_t low, int64_t high) {
    // Nine digits at most keep the value below 10^9. Leading zeros are accepted, so "007" in [1,
    // 9] gives 7, while "", "1a" or "-1" give -1.
    if (text.empty() || text.size() > 9) return -1;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value >= low && value <= high ? value : -1;
}

// With folder "/m/", "/m/x/a.sid" is stored as "\"x/a.sid". The prefix test compares bytes, so a
// path that differs from the folder in letter case is stored whole.
std::string StoredPath(const std::string& path, const std::string& folder, bool isDefault) {
    if (isDefault || folder.empty() || path.compare(0, folder.size(), folder) != 0) return path;
    return '"' + path.substr(folder.size());
}

// A path stored relative to the playlist; separators written by other systems become '/'.
std::string ResolvedPath(const std::string& stored, const std::string& folder) {
    // A stored path without the leading '"' was written absolute and is returned as it is.
    if (stored.empty() || stored[0] != '"') return stored;
    std::string rest = stored.substr(1);
    for (char& c : rest)
        if (c == '\\') c = '/';
    return folder + rest;
}

class Decoder {
  public:
    // Bytes is held by reference, so the string must outlive the Decoder, as it does within
    // DecodePlaylist's single expression.
    Decoder(const std::string& bytes, const std::string& path, bool isDefault)
        : Reader(bytes), Bytes(bytes), Folder(FolderOf(path)), Name(path), IsDefault(isDefault) {}

    // The checks run as header, checksum, columns, entries. contents is assigned only after all of
    // them pass, so a damaged file leaves the caller's contents unchanged.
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
        uint32_t count = 0;
        if (!ReadEntries(entries, count, error)) return false;
        contents = {std::move(columns), std::move(entries), count};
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
            // A negative format ends the column list. EncodePlaylist writes 0xFFFFFFFF there.
            if (static_cast<int32_t>(format) < 0) break;
            // This is tested before the column's width and order are read, so an eighth record is
            // refused at once.
            if (columns.size() == ColumnCount)
                return Fail(error, "it has more columns than the player's list");
            if (!Reader.ReadDword(width) || !Reader.ReadDword(order)) return Fail(error, "it ends too early");
            if (width > MaxColumnWidth) return Fail(error, "a column width is out of range");
            // Only the alignment bits mean something here.
            const int32_t alignment = static_cast<int32_t>(format & 3);
            // Alignment 3 has no meaning of its own and is read as 0, left.
            columns.push_back(
                {alignment == 3 ? 0 : alignment, static_cast<int32_t>(width), static_cast<int32_t>(order)});
        }
        if (columns.size() != ColumnCount) return Fail(error, "it has fewer columns than the player's list");
        // The orders must be a permutation of 0..6: {0,1,2,3,4,5,5} fails at the second 5.
        std::vector<bool> seen(ColumnCount, false);
        for (const ColumnRecord& column : columns) {
            if (column.Order < 0 || column.Order >= ColumnCount || seen[column.Order])
                return Fail(error, "its column order is invalid");
            seen[column.Order] = true;
        }
        return true;
    }

    bool ReadEntries(std::vector<PlaylistEntry>& entries, uint32_t& count, std::string& error) {
        if (!Reader.ReadDword(count)) return Fail(error, "it ends too early");
        // Every entry takes at least one length byte per column and its data word.
        if (count > Reader.Remaining() / (ColumnCount + 4))
            return Fail(error, "its entry count does not match its size");
        bool current = false;
        // Entries beyond MaxEntries are neither read nor checked, but count still reports them and
        // becomes StoredCount.
        for (uint32_t u = 0; u < count && u < PlaylistEntries::MaxEntries; ++u) {
            PlaylistEntry entry;
            for (std::string& column : entry.Columns)
                if (!Reader.ReadString(column)) return Fail(error, "it ends too early");
            if (!Reader.ReadDword(entry.Data)) return Fail(error, "it ends too early");
            const std::string which = "entry " + std::to_string(u + 1);
            const int64_t subtunes = Number(entry.Columns[ColSubtuneCount], 1, MaxSubtuneCount);
            if (subtunes < 0) return Fail(error, which + " has no valid subtune count");
            // The subtune number is bounded by the entry's own count: a count of "3" with subtune
            // "4" fails.
            if (Number(entry.Columns[ColSubtune], 1, subtunes) < 0)
                return Fail(error, which + " has no valid subtune number");
            if (Number(entry.Columns[ColRate], 1, MaxRate) < 0)
                return Fail(error, which + " has no valid replay rate");
            std::string& path = entry.Columns[ColPath];
            if (path.empty() || path.find('\0') != std::string::npos)
                return Fail(error, which + " has no valid file name");
            path = ResolvedPath(path, Folder);
            // Only the first entry marked current keeps its mark, and only in the default
            // playlist. With marks on entries 2 and 5, entry 2 keeps its mark and entry 5 loses
            // it; other playlists clear every mark.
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

} // namespace

ColumnLayout DefaultColumnLayout() {
    return {{0, 134, 0}, {0, 96, 1}, {2, 26, 2}, {2, 50, 3}, {0, 0, 4}, {0, 0, 5}, {0, 0, 6}};
}

std::string EncodePlaylist(const ColumnLayout& columns, const std::vector<PlaylistEntry>& entries,
                           const std::string& playlistPath, bool isDefault) {
    // A layout of the wrong size is replaced by the default, so the file always holds exactly the
    // seven column records that ReadColumns demands.
    const ColumnLayout& layout = columns.size() == ColumnCount ? columns : DefaultColumnLayout();
    const std::string folder = FolderOf(playlistPath);
    ArchiveWriter archive;
    archive.WriteString(Header);
    // The checksum is computed later while this place still holds 0.
    archive.WriteDword(0); // the checksum's place
    for (const ColumnRecord& column : layout) {
        archive.WriteDword(static_cast<uint32_t>(column.Format));
        archive.WriteDword(static_cast<uint32_t>(column.Width));
        archive.WriteDword(static_cast<uint32_t>(column.Order));
    }
    // This is the negative format that ends ReadColumns' loop.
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
    // The Decoder is a temporary, so its reference to bytes lives no longer than this call.
    return Decoder(bytes, playlistPath, isDefault).Run(contents, error);
}
