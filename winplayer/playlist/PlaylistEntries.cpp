/*
 * Keeps the playlist's rows and fills them from tune files, folders and playlist files. Rows are
 * inserted only through InsertEntry, which rebuilds the shuffle order and calls Notify. Adding
 * guards share one Tally: nested guards count held and left-out entries across a whole operation,
 * and only the outermost guard reports its notice, once, through ReportLeftOut. Tune data comes
 * from the Lookup function, and playlist files go to PlaylistFileReader.
 */
#include "winplayer/playlist/PlaylistEntries.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
} // namespace

bool IsPlaylistFile(const std::string& path) {
    // Case is ignored, so "SONGS.TVL" counts as a playlist file.
    return path.size() >= 4 && Lower(path.substr(path.size() - 4)) == ".tvl";
}

bool ForEachFolderFile(const std::string& folder, const std::function<bool(const std::string& path)>& each) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    // Only a folder that cannot be opened gives false; an error met later ends the walk but still
    // returns true.
    if (error) return false;
    for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code kindError;
        // Sub-folders and playlist files are skipped, so a folder is read one level deep.
        if (it->is_directory(kindError)) continue;
        const std::string path = it->path().string();
        if (IsPlaylistFile(path)) continue;
        if (!each(path)) break;
    }
    return true;
}

int PlaylistEntries::InsertEntry(int index, PlaylistEntry entry) {
    // Returns -1 once the list holds MaxEntries rows; an index out of range appends.
    if (Count() >= MaxEntries) return -1;
    if (index < 0 || index > Count()) index = Count();
    Rows.insert(Rows.begin() + index, std::move(entry));
    RebuildShuffleOrder();
    Notify();
    return index;
}

void PlaylistEntries::DeleteEntry(int index) {
    if (index < 0 || index >= Count()) return;
    // Shuffle learns of the deletion while Count() still includes the row.
    Shuffle.EntryDeleted(index, Count());
    Rows.erase(Rows.begin() + index);
    Notify();
}

void PlaylistEntries::DeleteAll() {
    while (Count() > 0) DeleteEntry(Count() - 1);
}

std::string LeftOutNotice(const std::string& subject, bool plural, uint32_t held, uint32_t leftOut) {
    return subject + (plural ? " hold " : " holds ") + std::to_string(held) +
           (held == 1 ? " entry" : " entries") + ", but the list takes no more than " +
           std::to_string(PlaylistEntries::MaxEntries) + ": " + std::to_string(leftOut) +
           (leftOut == 1 ? " entry was" : " entries were") + " left out.";
}

void PlaylistEntries::Tally::Source(const std::string& path, bool folder) {
    ++Sources;
    Folders += folder ? 1 : 0;
    // Trailing slashes are ignored, so "/music/tfmx/" gives "tfmx". A path without a slash gives
    // itself, since npos + 1 wraps to 0. A path of only slashes is kept whole.
    const size_t end = path.find_last_not_of('/');
    const size_t slash = end == std::string::npos ? std::string::npos : path.rfind('/', end);
    Name = end == std::string::npos ? path : path.substr(slash + 1, end - slash);
}

std::string PlaylistEntries::Tally::Notice() const {
    if (Sources == 1)
        return LeftOutNotice((Folders ? "The folder \"" : "The tune \"") + Name + "\"", false, Held, LeftOut);
    // Example: two sources, one of them a folder, give "The 2 files and folders hold ...".
    const std::string kind = Folders == Sources ? " folders" : Folders == 0 ? " files" : " files and folders";
    return LeftOutNotice("The " + std::to_string(Sources) + kind, true, Held, LeftOut);
}

PlaylistEntries::Adding::Adding(PlaylistEntries& list) : List(list) {
    // Only the outermost guard starts a fresh Tally; nested guards add to it.
    if (List.Adds.Depth == 0) List.Adds = Tally{};
    ++List.Adds.Depth;
}

PlaylistEntries::Adding::~Adding() {
    // Reports only when the outermost guard closes with entries left out; the tally is reset
    // before the callback runs.
    if (--List.Adds.Depth != 0 || List.Adds.LeftOut == 0) return;
    const std::string notice = List.Adds.Notice();
    List.Adds = Tally{};
    if (List.ReportLeftOut) List.ReportLeftOut(notice);
}

int PlaylistEntries::AddFile(const std::string& path, int index, const EntryOptions& options) {
    Adding operation(*this);
    // A playlist file is not counted as a source of its own.
    if (!IsPlaylistFile(path)) Adds.Source(path, false);
    return AddTuneFile(path, index, options);
}

int PlaylistEntries::AddTuneFile(const std::string& path, int index, const EntryOptions& options,
                                 std::vector<std::string>* leftOut) {
    // full is read before the index is clamped. A full list still looks at the file, so its
    // entries are counted, but then returns -1.
    const bool full = Count() >= MaxEntries;
    if (index < 0 || index > Count()) index = Count();
    const int start = index;
    // Taken before inserting: the first new row may become current only when the list had no
    // current entry and the rows start at index 0.
    const bool noCurrent = FindCurrentEntry() < 0;
    if (IsPlaylistFile(path)) {
        if (!PlaylistFileReader) return full ? -1 : index;
        const int next = PlaylistFileReader(path, index); // on a full list: only tells what it left out
        return full ? -1 : next;
    }

    PluginInfo plugin{};
    TuneInfo tune{};
    if (!Lookup || !Lookup(path, plugin, tune)) {
        if (leftOut != nullptr) leftOut->push_back(path);
        return full ? -1 : index;
    }

    // With ResolveSubtunes each subtune gets a row. Otherwise only one row is made: the default
    // subtune when UseDefaultSubtune is 1, else subtune 1, and none when the tune has no subtunes.
    int32_t first = 1, last = tune.SubtuneCount;
    if (!options.ResolveSubtunes) {
        first = plugin.UseDefaultSubtune == 1 ? tune.DefaultSubtune : 1;
        last = tune.SubtuneCount > 0 ? first : 0;
    }
    // Example: first 1 and last 5 give held 5. The 64-bit difference cannot overflow, and a last
    // below first gives 0.
    const uint32_t held = last >= first ? uint32_t(int64_t(last) - first + 1) : 0;
    if (held == 0 && leftOut != nullptr) leftOut->push_back(path);
    Adds.Held += held;
    if (full) {
        Adds.LeftOut += held;
        return -1;
    }
    bool marked = false;
    // Stops once the list fills; the rows not inserted are counted as left out below.
    for (int32_t s = first; s <= last && Count() < MaxEntries; ++s) {
        const Playtime time = PlaytimeOf(plugin, tune, s, options.DefaultPlaytime);
        PlaylistEntry entry;
        entry.Columns = {TuneText(tune.Title, sizeof tune.Title),
                         TuneText(tune.Composer, sizeof tune.Composer),
                         std::to_string(s),
                         time.Text,
                         path,
                         std::to_string(tune.SubtuneCount),
                         std::to_string(tune.ReplayRate)};
        // The length given is seconds times the replay rate; a negative rate counts as 0.
        entry.Data = WithLength(0, time.Seconds * std::max<int32_t>(tune.ReplayRate, 0));
        // Marks one row as current: the first inserted, or, with UseDefaultSubtune 1, the default
        // subtune's row.
        if (noCurrent && start == 0 && !marked &&
            (plugin.UseDefaultSubtune != 1 || s == tune.DefaultSubtune)) {
            entry.Data |= EntryCurrent;
            marked = true;
        }
        InsertEntry(index++, std::move(entry));
    }
    // Example: a tune of 10 subtunes with room for 4 inserts 4 rows, so index - start is 4 and 6
    // are left out.
    Adds.LeftOut += held - uint32_t(index - start);
    return index;
}

int PlaylistEntries::AddFolder(const std::string& folder, int index, const EntryOptions& options,
                               std::vector<std::string>* leftOut) {
    Adding operation(*this);
    Adds.Source(folder, true);
    // A full list adds nothing, but the files' entries are still counted for the user.
    if (Count() >= MaxEntries) index = -1;
    // Every file is still passed on after the list fills, so AddTuneFile can count the entries it
    // would have held.
    ForEachFolderFile(folder, [&](const std::string& path) {
        // Once the list is full it stays full: -1 then only counts.
        index = AddTuneFile(path, index, options, leftOut);
        return true;
    });
    return index;
}

bool PlaylistEntries::CheckMissing(int index) {
    // index must lie within Rows; it is used without a check.
    PlaylistEntry& entry = Rows[index];
    std::error_code error;
    PluginInfo plugin{};
    TuneInfo tune{};
    const bool missing =
        !fs::is_regular_file(entry.Path(), error) || !Lookup || !Lookup(entry.Path(), plugin, tune);
    entry.Data = missing ? entry.Data | EntryMissing : entry.Data & ~EntryMissing;
    Notify();
    return missing;
}

int PlaylistEntries::FindCurrentEntry() const {
    for (int i = 0; i < Count(); ++i)
        if (Rows[i].Has(EntryCurrent)) return i;
    return -1;
}

int PlaylistEntries::ClearCurrentEntry() {
    const int current = FindCurrentEntry();
    if (current >= 0) {
        Rows[current].Data &= ~EntryCurrent;
        Notify();
    }
    return current;
}

int PlaylistEntries::NextShuffledEntry(int direction, int32_t playlistMode) {
    // Playlist modes 1 and 2 become a flag for Shuffle.Next. The callback makes it skip rows that
    // are out of range or marked missing.
    return Shuffle.Next(direction, playlistMode == 1 || playlistMode == 2, FindCurrentEntry(),
                        [this](int i) { return i < 0 || i >= Count() || Rows[i].Has(EntryMissing); });
}
