// The HTML page of the shown playlist: a template read line by line, its placeholders replaced, its
// row lines written once per record, the module files put beside the page on request.

#include "ExportModes.h"
#include "KVArchivHelper.h"
#include "Localizable.h"
#include "PathText.h"
#include "PlaylistExport.h"
#include "modplayer.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <utility>

namespace fs = std::filesystem;

namespace tarnolux {

namespace {

using Placeholders = std::vector<std::pair<std::string, std::string>>;

// Replaces the placeholders (any case) in one pass, so that a name which itself holds "%c" or
// "%tn" stays as it is.
std::string replaced(const std::string& line, const Placeholders& placeholders) {
    const std::string lower = lowerCase(line);
    std::string out;
    for (size_t at = 0; at < line.size();) {
        const auto match = line[at] != '%'
                               ? placeholders.end()
                               : std::find_if(placeholders.begin(), placeholders.end(), [&](const auto& p) {
                                     return lower.compare(at, p.first.size(), lowerCase(p.first)) == 0;
                                 });
        if (match == placeholders.end()) {
            out += line[at++];
        } else {
            out += match->second;
            at += match->first.size();
        }
    }
    return out;
}

std::string printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string todayText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[128];
    return std::string(text, std::strftime(text, sizeof text, "%a, %d. %B %Y", &local));
}

// Each "/"-separated part of the path percent-encoded.
std::string encodedPath(const std::string& path) {
    std::string encoded;
    size_t begin = 0;
    for (size_t slash; (slash = path.find('/', begin)) != std::string::npos; begin = slash + 1)
        encoded += percentEncoded(path.substr(begin, slash - begin)) + "/";
    return encoded + percentEncoded(path.substr(begin));
}

std::string trimmedTrackName(std::string name) {
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// The record's placeholders, longest first where one begins another.
Placeholders recordPlaceholders(const HtmlExportOptions& o, const TrackRecord& r, int number) {
    const std::string file = o.zipEachFile ? withoutExtension(r.tbcol1) + ".zip" : r.tbcol1;
    const bool inFolder = o.copyFiles && !o.folder.empty();
    const std::string shown = inFolder ? o.folder + "/" + file : file;
    // Without a web host a "trn:" link leads nowhere: the copied files are linked where they lie,
    // relative to the page.
    const std::string link = o.copyFiles && o.webHost.empty()
                                 ? encodedPath(shown)
                                 : "trn://" + o.webHost + "/" + encodedPath(shown);
    const int64_t seconds = r.tbcol_length.value_or(0) / 176400;
    const std::string stem = withoutExtension(file), track = trimmedTrackName(r.tbcol2);
    std::string name;
    if (o.songnameTag == 1) name = track.empty() ? stem : track;
    if (o.songnameTag == 2) name = stem;
    if (o.songnameTag == 3) name = track;
    return {{"%trackTime", seconds > 0 ? minutesAndSeconds(seconds) : o.notAvailable},
            {"%tkb", std::to_string(r.tbcol_size / 1024 + 1)},
            {"%tf", htmlEscaped(shown)},
            {"%td", htmlEscaped(link)},
            {"%fc", std::to_string(number)},
            {"%tn", htmlEscaped(name)},
            {"%tc", htmlEscaped(r.tbcol4)}};
}

// Copies or zips the record's module file beside the page; false when that failed.
bool putBesidePage(const HtmlExportOptions& o, const TrackRecord& r, const std::string& pageFolder) {
    const std::string name = r.tbcol1;
    if (o.progress)
        o.progress(localizedFormat(o.zipEachFile ? "errorHTMLexport4" : "errorHTMLexport3", name));
    // A stored name that would lead out of the folder is not followed.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
    const fs::path source = r.tbcol3 + "/" + name, target = pageFolder + "/" + o.folder + "/" + name;
    std::error_code error;
    if (!fs::is_regular_file(source, error)) return false;
    if (o.zipEachFile) {
        const std::string zip = withoutExtension(target.string()) + ".zip";
        const bool fresh = !fs::exists(zip, error);
        const bool written = KVArchivHelper::createZip(zip, {source.string()}, false);
        if (written && fresh) setExportFileMode(zip);
        return written;
    }
    if (fs::equivalent(source, target, error)) return true; // already beside the page
    const bool fresh = !fs::exists(target, error);
    if (!fs::copy_file(source, target, fs::copy_options::overwrite_existing, error) || error) return false;
    if (fresh) setExportFileMode(target.string());
    return true;
}

} // namespace

HtmlExport exportPlaylistHtml(const HtmlExportOptions& o, const std::vector<TrackRecord>& records) {
    HtmlExport result;
    std::ifstream in(o.templatePath, std::ios::binary);
    if (!in) return result;
    std::error_code error;
    const bool freshPage = !fs::exists(o.pagePath, error);
    std::ofstream page(o.pagePath, std::ios::binary | std::ios::trunc);
    if (!page) return result;
    if (freshPage) setExportFileMode(o.pagePath);
    const std::string pageFolder = fs::path(o.pagePath).parent_path().string();
    // A folder that cannot be made shows as failed copies.
    if (o.copyFiles && !o.folder.empty()) createExportFolder(pageFolder + "/" + o.folder);
    float size = 0;
    int64_t seconds = 0;
    for (const TrackRecord& r : records) {
        size += float(r.tbcol_size);
        seconds += r.tbcol_length.value_or(0) / 176400;
    }
    const Placeholders pagePlaceholders{{"%totalTime", totalTimeText(seconds, o.notAvailable)},
                                        {"%mb", printed("%.1lf", double(size / 1024 / 1024))},
                                        {"%v", htmlEscaped(o.version)},
                                        {"%p", htmlEscaped(o.playlist)},
                                        {"%c", std::to_string(records.size())},
                                        {"%d", htmlEscaped(todayText())}};
    for (std::string line; std::getline(in, line);) {
        if (!in.eof()) line += '\n';
        const std::string lower = lowerCase(line);
        if (lower.find("#trnrow") == std::string::npos) {
            page << replaced(line, pagePlaceholders);
            continue;
        }
        for (size_t at; (at = lowerCase(line).find("#trnrow")) != std::string::npos;) line.erase(at, 7);
        for (size_t k = 0; k < records.size(); ++k) {
            Placeholders all = recordPlaceholders(o, records[k], int(k) + 1);
            all.insert(all.begin(), pagePlaceholders.begin(), pagePlaceholders.end());
            const std::string row = replaced(line, all);
            if (o.copyFiles && !putBesidePage(o, records[k], pageFolder)) {
                const std::string path = records[k].tbcol3 + "/" + records[k].tbcol1;
                if (std::find(result.failed.begin(), result.failed.end(), path) == result.failed.end())
                    result.failed.push_back(path);
            }
            page << row;
        }
    }
    page.close();
    result.written = !page.fail();
    return result;
}

} // namespace tarnolux
