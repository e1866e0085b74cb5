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

bool IsPlaylistFile(const std::string& path) {
    return path.size() >= 4 && Lower(path.substr(path.size() - 4)) == ".tvl";
}
} // namespace

int PlaylistEntries::InsertEntry(int index, PlaylistEntry entry) {
    if (Count() >= MaxEntries) return -1;
    if (index < 0 || index > Count()) index = Count();
    Rows.insert(Rows.begin() + index, std::move(entry));
    RebuildShuffleOrder();
    Notify();
    return index;
}

void PlaylistEntries::DeleteEntry(int index) {
    if (index < 0 || index >= Count()) return;
    Shuffle.EntryDeleted(index, Count());
    Rows.erase(Rows.begin() + index);
    Notify();
}

void PlaylistEntries::DeleteAll() {
    while (Count() > 0) DeleteEntry(Count() - 1);
}

int PlaylistEntries::AddFile(const std::string& path, int index, const EntryOptions& options) {
    if (Count() >= MaxEntries) return -1;
    if (index < 0 || index > Count()) index = Count();
    const int start = index;
    const bool noCurrent = FindCurrentEntry() < 0;
    if (IsPlaylistFile(path)) return PlaylistFileReader ? PlaylistFileReader(path, index) : index;

    PluginInfo plugin{};
    TuneInfo tune{};
    if (!Lookup || !Lookup(path, plugin, tune)) return index;

    int32_t first = 1, last = tune.SubtuneCount;
    if (!options.ResolveSubtunes) {
        first = plugin.UseDefaultSubtune == 1 ? tune.DefaultSubtune : 1;
        last = tune.SubtuneCount > 0 ? first : 0;
    }
    bool marked = false;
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
        entry.Data = WithLength(0, time.Seconds * std::max<int32_t>(tune.ReplayRate, 0));
        if (noCurrent && start == 0 && !marked &&
            (plugin.UseDefaultSubtune != 1 || s == tune.DefaultSubtune)) {
            entry.Data |= EntryCurrent;
            marked = true;
        }
        InsertEntry(index++, std::move(entry));
    }
    return index;
}

int PlaylistEntries::AddFolder(const std::string& folder, int index, const EntryOptions& options) {
    if (Count() >= MaxEntries) return -1;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kindError;
        if (it->is_directory(kindError)) continue;
        const std::string path = it->path().string();
        if (IsPlaylistFile(path)) continue;
        index = AddFile(path, index, options);
        if (index < 0) break;
    }
    return index;
}

bool PlaylistEntries::CheckMissing(int index) {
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
    return Shuffle.Next(direction, playlistMode == 1 || playlistMode == 2, FindCurrentEntry(),
                        [this](int i) { return i < 0 || i >= Count() || Rows[i].Has(EntryMissing); });
}
