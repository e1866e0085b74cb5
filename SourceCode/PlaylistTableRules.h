#pragma once

// The playlist table's rules that need no widgets: cell texts, the playlist summary, moving
// dragged rows and type-to-select.

#include "PlayerRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnolux {

// A record made from a web address: its folder is the address.
bool isWebRecord(const TrackRecord& record);

// The folder as shown: the home folder's part written as "~".
std::string abbreviatedFolder(const std::string& folder, const std::string& home);

// "%.0lf KB" of kilobytes (bytes / 1024 + 1), from 1024 kilobytes on "%.1lf MB".
std::string sizeText(int64_t bytes);
// "%d:%.2d" of minutes and seconds; notAvailable for a length of 0 or less (or none).
std::string lengthText(std::optional<int64_t> length, const std::string& notAvailable);
// The file name, without an extension found in fileext when hideExtensions is on.
std::string fileNameText(const std::string& name, bool hideExtensions,
                         const std::vector<std::string>& fileext);

// The summary of the shown records for the status line; total is the whole playlist's count,
// shown while searching; tag 1 gives the clock form of the running time, any other the words.
std::string playlistSummary(const std::vector<TrackRecord>& shown, size_t total, bool searching, int tag);

// Moves the dragged rows (ascending) so that they stand, in their order, above row dropRow of
// the list as it was. Rows outside the list are ignored.
void moveRows(std::vector<TrackRecord>& records, const std::vector<int>& dragged, int dropRow);

// Type-to-select: Home (41) the first row, End (43) the last; any other character the next row
// after selected (wrapping) whose file name starts with it, or with it minus 32. Nothing
// (a beep) when the list is empty, no row is selected, or no other row matches.
std::optional<int> rowForKey(const std::vector<TrackRecord>& shown, int selected, int code);

} // namespace tarnolux
