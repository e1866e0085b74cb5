// Playlist files (".tvl"): the list's column layout and every entry, little-endian, protected by a
// byte-sum checksum. Files are checked completely before anything in the list changes, and saved
// through a temporary file beside the target so that a failed save keeps the old file.
#pragma once

#include "winplayer/playlist/PlaylistEntries.h"

#include <cstdint>
#include <string>
#include <vector>

// One column of the list as the file stores it: alignment (0 left, 1 right, 2 centred), width in
// pixels, and the element of the column order array at this column's index (the column shown at
// display position i).
struct ColumnRecord {
    int32_t Format = 0;
    int32_t Width = 0;
    int32_t Order = 0;
    bool operator==(const ColumnRecord&) const = default;
};
using ColumnLayout = std::vector<ColumnRecord>;

// The list's seven columns as the playlist window first creates them.
ColumnLayout DefaultColumnLayout();

// The name of the default playlist, kept beside the program.
constexpr const char* DefaultPlaylistName = "TIV.tvl";

// The name a playlist is saved under: the chosen one, with ".tvl" added unless it already ends so
// (in any letter case).
std::string WithPlaylistExtension(const std::string& path);

// What a playlist file holds, after every check.
struct PlaylistFileContents {
    ColumnLayout Columns;
    std::vector<PlaylistEntry> Entries; // at most PlaylistEntries::MaxEntries
    uint32_t StoredCount = 0;           // the entries the file holds, also those beyond the limit
};

// The bytes of a playlist file for these entries. Outside the default playlist, paths inside the
// playlist's folder are stored relative to it.
std::string EncodePlaylist(const ColumnLayout& columns, const std::vector<PlaylistEntry>& entries,
                           const std::string& playlistPath, bool isDefault);
// Checks and decodes a playlist file's bytes; false with a message for the user when the file is
// damaged. Relative paths are resolved against the playlist's folder; EntryCurrent is kept only
// in the default playlist (and there on one entry at most). EntryMissing is left as stored.
bool DecodePlaylist(const std::string& bytes, const std::string& playlistPath, bool isDefault,
                    PlaylistFileContents& contents, std::string& error);

// Reads and checks a playlist file.
bool ReadPlaylistFile(const std::string& path, bool isDefault, PlaylistFileContents& contents,
                      std::string& error);
// Writes the whole list as ReplaceFileContents does (a temporary file beside the target, flushed,
// then renamed over it, or in place where it must be). On failure the message says why and how
// the file on disk was left.
bool SavePlaylist(const std::string& path, const PlaylistEntries& list, const ColumnLayout& columns,
                  bool isDefault, std::string& error);
// Replaces the list's entries by the file's (EntryMissing recomputed) and hands back its column
// layout. A file that cannot be read or is damaged leaves list and layout as they were. When
// the list could not take all of the file's entries, error says how many were left out although
// the load succeeded.
bool LoadPlaylist(const std::string& path, PlaylistEntries& list, ColumnLayout& columns, bool isDefault,
                  std::string& error);
// Inserts the file's entries at the row index (no current mark, EntryMissing recomputed) while
// the list has room; the index behind the last inserted row, or the given index when the file
// cannot be read (error then says why). Entries left out for want of room are counted in error.
int InsertPlaylistFile(PlaylistEntries& list, const std::string& path, int index, std::string& error);
