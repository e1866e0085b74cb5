#include "PlaylistStore.h"

#include <algorithm>

namespace tarnolux {

namespace {

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Escaped names keep every "%" as "%25" and turn the "_" of a clashing ending into "%5F"; no
// escaped name ends in "_index" or "_highlight", and only escaped names hold a "%".
std::string keyName(const std::string& name) {
    const bool clashes = endsWith(name, "_index") || endsWith(name, "_highlight");
    if (!clashes && name.find('%') == std::string::npos) return name;
    std::string escaped;
    for (char c : name) escaped += c == '%' ? std::string("%25") : std::string(1, c);
    if (clashes) escaped.replace(escaped.rfind('_'), 1, "%5F");
    return escaped;
}

// Stored numbers may be reals of any size, or not numbers at all.
std::optional<int64_t> wholeNumber(const mac::PropertyList& dictionary, const std::string& key) {
    if (auto number = dictionary.integerForKey(key)) return number;
    const auto real = dictionary.numberForKey(key);
    if (!real || !(*real > -9.0e18 && *real < 9.0e18)) return std::nullopt;
    return static_cast<int64_t>(*real);
}

// File names and folders are the file system's bytes, which need not be UTF-8. Those an XML file
// cannot hold as text are stored as data: the exact bytes come back, and no text read from an
// older file can be taken for them.
void setPath(mac::PropertyList& dictionary, const std::string& key, const std::string& path) {
    if (mac::PropertyList::isXmlText(path))
        dictionary.setString(key, path);
    else
        dictionary.setData(key, path);
}

// Whether the record's paths are stored in the form setPath() gives them: older files hold text
// that is no XML, which makes the whole file unreadable to others until it is stored anew.
bool pathsStoredAsXml(const mac::PropertyList& dictionary) {
    for (const char* key : {"tbcol1", "tbcol3"})
        if (auto text = dictionary.stringForKey(key); text && !mac::PropertyList::isXmlText(*text))
            return false;
    return true;
}

} // namespace

std::string storedPath(const mac::PropertyList& dictionary, const std::string& key) {
    if (auto text = dictionary.stringForKey(key)) return std::move(*text);
    return dictionary.dataForKey(key).value_or("");
}

bool isSmartPlaylist(const std::string& name) {
    return name == "Most Played" || name == "Last Played" || name == "Last Added";
}

std::vector<std::string> knownFileExtensions() {
    return {"mod", "s3m",  "med", "mmd0", "mmd1", "669",  "xm",   "stm", "stx",  "digi", "ult",  "uni",
            "gdm", "amf",  "imf", "it",   "m15",  "okt",  "okta", "far", "dsm",  "mtm",  "asy",  "ams",
            "cba", "mdl",  "plm", "psm",  "ptm",  "mxm",  "dtm",  "fc",  "fc13", "fc14", "smod", "ahx",
            "thx", "tfmx", "tfx", "sam",  "mdat", "smpl", "mdz",  "zip", "lha",  "umx"};
}

std::string playlistKey(const std::string& name) {
    return "Playlist_" + keyName(name);
}
std::string playlistIndexKey(const std::string& name) {
    return playlistKey(name) + "_index";
}
std::string playlistHighlightKey(const std::string& name) {
    return playlistKey(name) + "_highlight";
}
std::string playlistSearchKey(const std::string& name) {
    return "Search_" + keyName(name);
}

mac::PropertyList dictionaryFromRecord(const TrackRecord& record) {
    mac::PropertyList dictionary;
    setPath(dictionary, "tbcol1", record.tbcol1);
    dictionary.setString("tbcol2", record.tbcol2);
    setPath(dictionary, "tbcol3", record.tbcol3);
    dictionary.setString("tbcol4", record.tbcol4);
    if (record.tbcol5) dictionary.setDate("tbcol5", *record.tbcol5);
    if (record.tbcol6)
        dictionary.setDate("tbcol6", *record.tbcol6);
    else
        dictionary.setString("tbcol6", "");
    dictionary.setInteger("tbcol_size", record.tbcol_size);
    if (record.tbcol_length) dictionary.setInteger("tbcol_length", *record.tbcol_length);
    dictionary.setString("tbcol_tracker", record.tbcol_tracker);
    return dictionary;
}

TrackRecord recordFromDictionary(const mac::PropertyList& dictionary) {
    TrackRecord record;
    record.tbcol1 = storedPath(dictionary, "tbcol1");
    record.tbcol2 = dictionary.stringForKey("tbcol2").value_or("");
    record.tbcol3 = storedPath(dictionary, "tbcol3");
    record.tbcol4 = dictionary.stringForKey("tbcol4").value_or("0");
    record.tbcol5 = dictionary.dateForKey("tbcol5");
    record.tbcol6 = dictionary.dateForKey("tbcol6");
    record.tbcol_size = wholeNumber(dictionary, "tbcol_size").value_or(0);
    record.tbcol_length = wholeNumber(dictionary, "tbcol_length");
    record.tbcol_tracker = dictionary.stringForKey("tbcol_tracker").value_or("");
    return record;
}

std::vector<TrackRecord> loadPlaylist(const mac::PropertyList& defaults, const std::string& name) {
    std::vector<TrackRecord> records;
    if (auto stored = defaults.dictionaryArrayForKey(playlistKey(name)))
        for (const mac::PropertyList& dictionary : *stored)
            records.push_back(recordFromDictionary(dictionary));
    return records;
}

void storePlaylist(mac::PropertyList& defaults, const std::string& name,
                   const std::vector<TrackRecord>& records) {
    // Only the records that changed are stored again: for a large library building every
    // record's dictionary takes seconds, and comparing takes a fraction of it.
    defaults.updateDictionaryArray(
        playlistKey(name), records.size(),
        [&](size_t i, const mac::PropertyList& stored) {
            return recordFromDictionary(stored) == records[i] && pathsStoredAsXml(stored);
        },
        [&](size_t i) { return dictionaryFromRecord(records[i]); });
}

} // namespace tarnolux
