#pragma once

// Exports of the shown playlist besides M3U: a tab-separated text table, a zip of the module
// files, and an HTML page made from a user-editable template whose links open the player through
// its "trn:" scheme, optionally with the module files copied or zipped next to the page.

#include "PlayerRecords.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnolux {

// Text escaped for HTML text and attribute values, as UTF-8 (other bytes become U+FFFD).
std::string htmlEscaped(const std::string& text);
// Every byte but letters, digits and "-._~" as "%XX": one path segment of a link.
std::string percentEncoded(const std::string& text);
// The name with every blank and every "/" replaced by "_".
std::string exportFolderName(const std::string& playlist);
// The file name without its last extension.
std::string withoutExtension(const std::string& name);

// Empty for no date; else the user's short date and time.
std::string exportDateText(const std::optional<TrackRecord::Date>& date);
// The header line and one line per record, each ended by a line feed.
std::string playlistTextTable(const std::vector<TrackRecord>& records);
// Writes the table to path (replacing a file there); false when it could not be written.
bool writePlaylistText(const std::string& path, const std::vector<TrackRecord>& records);

struct ZipExport {
    bool written = false;
    struct LeftOut {
        std::string path;
        std::string reason;
    };
    // Records whose module file could not go in (web records, moved, deleted or unreadable
    // files), with why.
    std::vector<LeftOut> missing;
    bool ok() const { return written && missing.empty(); }
};
// A zip of the records' module files.
ZipExport exportPlaylistZip(const std::string& zipPath, const std::vector<TrackRecord>& records);

// "%totalTime": h:mm:ss above an hour, m:ss, or notAvailable for nothing.
std::string totalTimeText(int64_t seconds, const std::string& notAvailable);

// Where the page templates live: $XDG_DATA_HOME/Tarnolux/Templates.
std::string templateFolder();
// The templates below the folder (subfolders included), as paths relative to it, sorted.
std::vector<std::string> templateNames(const std::string& folder);
// Puts the bundled default.html into the folder: when it is missing, or when the copy there is an
// earlier bundled one nobody edited. An edited copy stays. False when it could not be written.
bool installDefaultTemplate(const std::string& folder, const std::string& bundled);

struct HtmlExportOptions {
    std::string templatePath, pagePath;
    std::string folder;  // the folder field: where the module files go beside the page
    std::string webHost; // the web-host field
    bool copyFiles = false, zipEachFile = false;
    int64_t songnameTag = 1; // 1 track name or file, 2 file, 3 track name
    std::string playlist, version, notAvailable = "n/a";
    // The progress text as each module file is copied or zipped.
    std::function<void(const std::string&)> progress;
};

struct HtmlExport {
    bool written = false; // false: the template or the page could not be opened or written
    // Module files that could not be copied or zipped beside the page.
    std::vector<std::string> failed;
};
HtmlExport exportPlaylistHtml(const HtmlExportOptions& options, const std::vector<TrackRecord>& records);

} // namespace tarnolux
