/*
 * Turns playlist records into the texts of the table cells and the status line, reorders records
 * after a drag, and picks the row for a typed key. The functions keep no state and do not call one
 * another, except that playlistSummary builds its running time with runningTime. All numeric texts
 * come from the local format helper, with localized words appended.
 */
#include "PlaylistTableRules.h"

#include "Localizable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tarnolux {

namespace {

template <class... Args>
std::string format(const char* pattern, Args... args) {
    // Output longer than 127 characters is cut short by snprintf, not overflowed.
    char text[128];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

// Tag 1 gives clock digits, any other tag a rounded count. For example, s = 4000 gives "1:06:40 "
// in clock form, and "1,1 " with the hours word otherwise: 4000 / 3600 = 1, then 400 * 10 / 3600 =
// 1.
std::string runningTime(int64_t seconds, int tag) {
    const int s = static_cast<int>(seconds);
    if (tag == 1) {
        std::string time;
        if (s < 3600)
            time = format("%d:%.2d ", s / 60, s % 60);
        else if (s < 34560)
            time = format("%d:%.2d:%.2d ", s / 3600, s % 3600 / 60, s % 60);
        else
            time = format("%d:%.2d:%.2d:%.2d ", s / 86400, s % 86400 / 3600, s % 3600 / 60, s % 60);
        return time + localizedString("RunningTime");
    }
    // Minutes are rounded up by adding one, so 0 and 59 seconds both give "1 ".
    if (s < 3600) return format("%d ", s / 60 + 1) + localizedString("Minutes");
    if (s < 34560) return format("%d,%d ", s / 3600, s % 3600 * 10 / 3600) + localizedString("Hours");
    return format("%d,%d ", s / 86400, s % 86400 * 10 / 86400) + localizedString("Days");
}

} // namespace

bool isWebRecord(const TrackRecord& record) {
    std::string scheme = record.tbcol3.substr(0, record.tbcol3.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return record.tbcol3.find("://") == scheme.size() &&
           (scheme == "http" || scheme == "https" || scheme == "ftp");
}

std::string abbreviatedFolder(const std::string& folder, const std::string& home) {
    // An empty home or "/" would match every folder, so it is never abbreviated.
    if (home.empty() || home == "/" || folder.compare(0, home.size(), home) != 0) return folder;
    if (folder.size() == home.size()) return "~";
    // This keeps home "/Users/x" from abbreviating "/Users/xy", while "/Users/x/Music" becomes
    // "~/Music".
    if (folder[home.size()] != '/') return folder;
    std::string shown(1, '~');
    return shown.append(folder, home.size());
}

std::string sizeText(int64_t bytes) {
    // The +1 rounds up, so 0 bytes shows "1 KB" and 1048575 bytes reaches 1024 KB, which shows
    // "1.0 MB". Negative sizes count as 0.
    const int64_t kilobytes = std::max<int64_t>(bytes, 0) / 1024 + 1;
    if (kilobytes < 1024) return format("%.0lf KB", double(kilobytes));
    return format("%.1lf MB", double(kilobytes) / 1024);
}

std::string lengthText(std::optional<int64_t> length, const std::string& notAvailable) {
    if (!length || *length <= 0) return notAvailable;
    // Dividing by 176400 gives whole seconds; 352800 gives 2 seconds, shown as "0:02".
    const int64_t seconds = *length / 176400;
    return format("%d:%.2d", int(seconds / 60), int(seconds % 60));
}

std::string fileNameText(const std::string& name, bool hideExtensions,
                         const std::vector<std::string>& fileext) {
    const size_t dot = name.rfind('.');
    // A dot at position 0 marks a name like ".mod" that is all extension, so it is kept whole.
    if (!hideExtensions || dot == std::string::npos || dot == 0) return name;
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The extension is matched in lower case, so "Song.MOD" becomes "Song" when "mod" is listed.
    if (std::find(fileext.begin(), fileext.end(), extension) == fileext.end()) return name;
    return name.substr(0, dot);
}

std::string playlistSummary(const std::vector<TrackRecord>& shown, size_t total, bool searching, int tag) {
    if (shown.empty()) return {};
    int64_t seconds = 0;
    double bytes = 0;
    for (const TrackRecord& r : shown) {
        // Each record is truncated to whole seconds before summing, so two records of 1.5 seconds
        // add up to 2. Missing or negative lengths count as 0.
        seconds += std::max<int64_t>(r.tbcol_length.value_or(0), 0) / 176400;
        bytes += double(r.tbcol_size);
    }
    const std::string time = runningTime(seconds, tag);
    const double megabytes = bytes / 1048576;
    const std::string tracks = localizedString("tracks");
    if (searching)
        return format("%d/%d ", int(shown.size()), int(total)) + tracks + ", " + time +
               format(", %.1lf MB", megabytes);
    return format("%d ", int(shown.size())) + tracks + ", " + time + format(", %.1lf MB", megabytes);
}

void moveRows(std::vector<TrackRecord>& records, const std::vector<int>& dragged, int dropRow) {
    std::vector<int> rows;
    for (int row : dragged)
        if (row >= 0 && size_t(row) < records.size()) rows.push_back(row);
    // Sorting and removing duplicates lets each row move once, in list order.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty()) return;
    std::vector<TrackRecord> moving;
    for (int row : rows) moving.push_back(records[size_t(row)]);
    // Rows above the drop row that leave shift it up by one each.
    const int above = int(std::count_if(rows.begin(), rows.end(), [&](int row) { return row < dropRow; }));
    // Erasing from the highest row down keeps the lower indices valid.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) records.erase(records.begin() + *row);
    const size_t at = size_t(std::clamp(dropRow - above, 0, int(records.size())));
    records.insert(records.begin() + long(at), moving.begin(), moving.end());
}

std::optional<int> rowForKey(const std::vector<TrackRecord>& shown, int selected, int code) {
    const int count = int(shown.size());
    if (count == 0) return std::nullopt;
    if (code == 41) return 0;
    if (code == 43) return count - 1;
    if (selected < 0 || selected >= count) return std::nullopt;
    // The step runs from 1 to count - 1, so the search starts below the selection, wraps, and
    // never returns the selected row itself.
    for (int step = 1; step < count; ++step) {
        const int row = (selected + step) % count;
        const std::string& name = shown[size_t(row)].tbcol1;
        if (name.empty()) continue;
        const int initial = static_cast<unsigned char>(name[0]);
        // The code minus 32 turns an ASCII lower-case letter into its capital: 'a' (97) also
        // matches 'A' (65).
        if (initial == code || initial == code - 32) return row;
    }
    return std::nullopt;
}

} // namespace tarnolux
