// The text table and zip exports, the escaping of names, and the template folder.

#include "PlaylistExport.h"

#include "ExportModes.h"
#include "KVArchivHelper.h"
#include "Localizable.h"
#include "PathText.h"
#include "PlaylistTableRules.h"
#include "Text.h"
#include "modplayer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace tarnolux {

// Works byte by byte on the display form. An existing entity is escaped again: "&amp;" becomes
// "&amp;amp;".
std::string htmlEscaped(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    // The page is UTF-8: bytes of file names that are not show as replacement characters.
    for (const char c : mac::utf8ForDisplay(text)) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Example: "a b/ü" gives "a%20b%2F%C3%BC", since ü is the bytes C3 BC. The `< 0x80` check stops a
// locale's isalnum from passing high bytes.
std::string percentEncoded(const std::string& text) {
    static const char* const hex = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) && byte < 0x80)
            encoded += c;
        else if (c == '-' || c == '.' || c == '_' || c == '~')
            encoded += c;
        else
            encoded += {'%', hex[byte >> 4], hex[byte & 15]};
    }
    return encoded;
}

// Example: "My list/2" gives "My_list_2"; other characters stay.
std::string exportFolderName(const std::string& playlist) {
    std::string name = playlist;
    std::replace(name.begin(), name.end(), ' ', '_');
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

// A leading dot is not an extension: ".mod" stays ".mod", and "a.b.mod" gives "a.b".
std::string withoutExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

namespace {

// A field on one line of the table: tabs and line breaks would shift the columns.
std::string field(std::string text) {
    // Replaced, not removed, so each field keeps its length.
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

// Rounds to the nearest whole number, with no decimals: 1700/1024 gives "2".
std::string rounded(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0lf", value);
    return text;
}

} // namespace

// Converted to local time. If the locale's text does not fit the buffer, strftime returns 0 and
// the text is empty.
std::string exportDateText(const std::optional<TrackRecord::Date>& date) {
    if (!date) return {};
    const std::time_t time = std::chrono::system_clock::to_time_t(*date);
    std::tm local{};
    localtime_r(&time, &local);
    char text[128];
    const size_t length = std::strftime(text, sizeof text, "%x %X", &local);
    return std::string(text, length);
}

// Nine tab-separated columns in header order, tbcol5 under Added and tbcol6 under LastPlayed. Size
// and length are divided by the shown constants and rounded; a missing length gives "0".
std::string playlistTextTable(const std::vector<TrackRecord>& records) {
    std::string table;
    const char* headers[] = {"Filename",   "Trackname", "Path", "Counter", "Added",
                             "LastPlayed", "Kind",      "Size", "Time"};
    for (const char* header : headers) {
        // Pointer comparison, so only the first header goes without a leading tab.
        if (header != headers[0]) table += '\t';
        table += localizedString(header);
    }
    table += '\n';
    for (const TrackRecord& r : records) {
        const std::vector<std::string> fields{r.tbcol1,
                                              r.tbcol2,
                                              r.tbcol3,
                                              r.tbcol4,
                                              exportDateText(r.tbcol5),
                                              exportDateText(r.tbcol6),
                                              r.tbcol_tracker,
                                              rounded(double(r.tbcol_size) / 1024),
                                              rounded(double(r.tbcol_length.value_or(0)) / 176400)};
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i) table += '\t';
            table += field(fields[i]);
        }
        table += '\n';
    }
    return table;
}

bool writePlaylistText(const std::string& path, const std::vector<TrackRecord>& records) {
    std::error_code error;
    // Checked before opening, because opening creates the file; the export mode is set only on a
    // new file, so a replaced file keeps its mode.
    const bool fresh = !fs::exists(path, error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    if (fresh) setExportFileMode(path);
    out << playlistTextTable(records);
    out.close();
    // Checked after close, so a failed flush also returns false.
    return !out.fail();
}

ZipExport exportPlaylistZip(const std::string& zipPath, const std::vector<TrackRecord>& records) {
    ZipExport result;
    std::vector<std::string> files{""};
    for (const TrackRecord& r : records) {
        const std::string path = r.tbcol3 + "/" + r.tbcol1;
        std::error_code error;
        // The first failing check gives the reason; only files passing all four go into the zip.
        if (isWebRecord(r))
            result.missing.push_back({path, "a web address, not a file here"});
        else if (!fs::exists(path, error))
            result.missing.push_back({path, "the file is not there (moved or deleted)"});
        else if (!fs::is_regular_file(path, error))
            result.missing.push_back({path, "not a regular file"});
        else if (::access(path.c_str(), R_OK) != 0)
            result.missing.push_back({path, "the file can't be read"});
        else
            files.push_back(path);
    }
    std::error_code error;
    const bool fresh = !fs::exists(zipPath, error);
    // createZip is called even when every record was left out.
    result.written = KVArchivHelper::createZip(zipPath, files);
    if (result.written && fresh) setExportFileMode(zipPath);
    return result;
}

// Examples: 0 gives notAvailable; 59 goes to minutesAndSeconds; 3725 gives "1:02:05".
std::string totalTimeText(int64_t seconds, const std::string& notAvailable) {
    if (seconds <= 0) return notAvailable;
    if (seconds < 3600) return minutesAndSeconds(seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%d:%.2d:%.2d", int(seconds / 3600), int(seconds / 60 % 60),
                  int(seconds % 60));
    return text;
}

std::string templateFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME is used only when it is absolute. Otherwise HOME is used, and with no HOME the
    // path starts at "/.local".
    if (data && *data == '/') return std::string(data) + "/Tarnolux/Templates";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share/Tarnolux/Templates";
}

std::vector<std::string> templateNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The walk stops at the first error, keeping the names found so far.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        // The extension matches in any case, so "A.HTML" is listed.
        if (it->is_regular_file(ignored) && lowerCase(it->path().extension().string()) == ".html")
            names.push_back(it->path().lexically_relative(folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// nullopt only when opening fails; otherwise the whole file as bytes.
std::optional<std::string> contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// FNV-1a: tells whether the installed template is still the copy we put there.
std::string fingerprint(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return std::to_string(hash);
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return !out.fail();
}

} // namespace

// Returns false only when the bundled file can't be read or a write fails. A matching copy, or one
// whose stamp doesn't match its fingerprint, is left and counts as success.
bool installDefaultTemplate(const std::string& folder, const std::string& bundled) {
    const auto shipped = contents(bundled);
    if (!shipped) return false;
    const std::string target = folder + "/default.html", stamp = folder + "/.default.html.installed";
    if (const auto installed = contents(target)) {
        if (*installed == *shipped) return true;
        // Edited since we installed it (or put there by hand): it is the user's now.
        if (contents(stamp).value_or("") != fingerprint(*installed)) return true;
    }
    createExportFolder(folder);
    // The && skips the stamp when the template write fails.
    return writeFile(target, *shipped) && writeFile(stamp, fingerprint(*shipped));
}

} // namespace tarnolux
