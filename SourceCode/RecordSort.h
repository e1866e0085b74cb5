#pragma once

// Ordering of playlist records by a column: the comparisons, the direction the next click
// sorts in, and the sort itself.

#include "PlayerRecords.h"

#include <optional>
#include <string>
#include <vector>

namespace tarnolux {

// -1, 0 or 1; a missing date (never played) comes before every date.
int compareDate(const std::optional<TrackRecord::Date>& a, const std::optional<TrackRecord::Date>& b);

// -1, 0 or 1 for a before, with b, after b by the column key: play count, size and length as
// numbers; the two dates as dates; the folder as folder and file name; any other text ignoring
// case.
int sortArrayString(const TrackRecord& a, const TrackRecord& b, const std::string& key);
// The descending order: sortArrayString(b, a, key).
int sortArrayString2(const TrackRecord& a, const TrackRecord& b, const std::string& key);

// Whether the list runs ascending by key, judged by its first and last record.
bool runsAscending(const std::vector<TrackRecord>& records, const std::string& key);

// Sorts by key, ascending or descending; records that compare equal keep their order.
void sortRecords(std::vector<TrackRecord>& records, const std::string& key, bool descending);

// Whether the column's key orders records: every record key, not the image column.
bool isSortKey(const std::string& key);

} // namespace tarnolux
