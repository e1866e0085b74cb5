// Sorting, shuffling, moving and deleting groups of entries, and re-reading their tune data.
#include "winplayer/playlist/PlaylistEntries.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <numeric>
#include <random>

namespace {

int CompareIgnoringCase(const std::string& a, const std::string& b) {
    const size_t size = std::min(a.size(), b.size());
    for (size_t i = 0; i < size; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

std::string SortText(const PlaylistEntry& entry, int key) {
    const auto& c = entry.Columns;
    switch (key) {
    case PlaylistEntries::SortTitle:
        return c[ColTitle];
    case PlaylistEntries::SortComposer:
        return c[ColComposer] + ' ' + c[ColTitle] + c[ColSubtune];
    case PlaylistEntries::SortPlaytime:
        return c[ColPlaytime] + ' ' + c[ColTitle];
    default:
        return {};
    }
}

// Valid rows, ascending, each once.
std::vector<int> Normalised(std::vector<int> rows, int count) {
    std::erase_if(rows, [count](int row) { return row < 0 || row >= count; });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

} // namespace

bool SortChoice::Choose(int key) {
    if (key < 0 || key > 2) return false;
    if (State != key) Descending[key] = false;
    const bool descending = Descending[key];
    State = key | (descending ? 0x10 : 0);
    Descending[key] = !descending;
    return descending;
}

void PlaylistEntries::Reorder(const std::vector<int>& oldRow) {
    std::vector<PlaylistEntry> rows;
    rows.reserve(Rows.size());
    std::vector<int> newRow(oldRow.size());
    for (size_t i = 0; i < oldRow.size(); ++i) {
        rows.push_back(std::move(Rows[oldRow[i]]));
        newRow[oldRow[i]] = static_cast<int>(i);
    }
    Rows = std::move(rows);
    Shuffle.EntriesMoved(newRow);
}

void PlaylistEntries::Sort(int key, bool descending) {
    std::vector<std::string> texts;
    for (const PlaylistEntry& entry : Rows) texts.push_back(SortText(entry, key));
    std::vector<int> order(Rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int result = CompareIgnoringCase(texts[a], texts[b]);
        return descending ? result > 0 : result < 0;
    });
    Reorder(order);
}

void PlaylistEntries::Randomize() {
    std::vector<int> order(Rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::minstd_rand random(static_cast<unsigned>(
        std::chrono::system_clock::now().time_since_epoch().count() ^ std::random_device{}()));
    std::shuffle(order.begin(), order.end(), random);
    Reorder(order);
}

std::vector<int> PlaylistEntries::MoveEntries(std::vector<int> rows, int delta) {
    rows = Normalised(std::move(rows), Count());
    if (rows.empty()) return rows;
    delta = std::clamp(delta, -rows.front(), Count() - 1 - rows.back());
    // Each moved entry passes over the rows between its place and its target.
    std::vector<int> order(Rows.size());
    std::iota(order.begin(), order.end(), 0);
    if (delta > 0) {
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            std::rotate(order.begin() + *it, order.begin() + *it + 1, order.begin() + *it + delta + 1);
    } else if (delta < 0) {
        for (int row : rows)
            std::rotate(order.begin() + row + delta, order.begin() + row, order.begin() + row + 1);
    }
    Reorder(order);
    for (int& row : rows) row += delta;
    return rows;
}

int PlaylistEntries::DeleteEntries(std::vector<int> rows) {
    rows = Normalised(std::move(rows), Count());
    if (rows.empty()) return -1;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) DeleteEntry(*it);
    const int select = rows.back() - static_cast<int>(rows.size() - 1);
    return select < Count() ? select : -1;
}

void PlaylistEntries::RemoveMissingEntries() {
    for (int i = Count() - 1; i >= 0; --i)
        if (Rows[i].Has(EntryMissing)) DeleteEntry(i);
}

int PlaylistEntries::RefreshEntriesOfFile(const std::string& path, int32_t defaultPlaytime) {
    PluginInfo plugin{};
    TuneInfo tune{};
    if (!Lookup || !Lookup(path, plugin, tune)) return -1;
    int current = -1;
    for (int i = 0; i < Count(); ++i) {
        PlaylistEntry& entry = Rows[i];
        if (entry.Path() != path) continue;
        const Playtime time = PlaytimeOf(plugin, tune, entry.Subtune(), defaultPlaytime);
        entry.Columns[ColTitle] = TuneText(tune.Title, sizeof tune.Title);
        entry.Columns[ColComposer] = TuneText(tune.Composer, sizeof tune.Composer);
        entry.Columns[ColPlaytime] = time.Text;
        entry.Columns[ColSubtuneCount] = std::to_string(tune.SubtuneCount);
        entry.Columns[ColRate] = std::to_string(tune.ReplayRate);
        entry.Data = WithLength(entry.Data, time.Seconds * std::max<int32_t>(tune.ReplayRate, 0));
        if (entry.Has(EntryCurrent)) current = i;
    }
    return current;
}

void PlaylistEntries::ApplyDefaultPlaytime(int32_t oldSeconds, int32_t defaultPlaytime) {
    for (PlaylistEntry& entry : Rows) {
        PluginInfo plugin{};
        TuneInfo tune{};
        // A rate of 0 gives the entry no playtime to compare.
        if (entry.Rate() <= 0 || !Lookup || !Lookup(entry.Path(), plugin, tune) || plugin.AutoLength != 0)
            continue;
        if (entry.Length() / static_cast<uint32_t>(entry.Rate()) != static_cast<uint32_t>(oldSeconds))
            continue;
        const Playtime time = PlaytimeOf(plugin, tune, entry.Subtune(), defaultPlaytime);
        entry.Columns[ColPlaytime] = time.Text;
        // In ticks of the rate the entry plays at, which an edit may have changed.
        entry.Data = WithLength(entry.Data, time.Seconds * entry.Rate());
    }
}
