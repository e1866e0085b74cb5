// Lists derived from the library and the shown playlist: the smart playlists, the search filter
// and find-next.

#include "PathText.h"
#include "RecordSort.h"
#include "UserDefaults.h"
#include "modplayer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>

namespace tarnolux {

namespace {

int64_t playCount(const TrackRecord& r) {
    // strtoll reads only leading digits, so a column without a number counts as 0 and never enters
    // Most Played.
    return std::strtoll(r.tbcol4.c_str(), nullptr, 10);
}

// Splits on whitespace: " rock  80s " gives two words, and blank text gives none.
std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

} // namespace

// Rebuilds record from main_record: 4 is Most Played, 5 Last Added and 6 Last Played, each sorted
// by its column. The stored limit defaults to 20 for 4 and 21 otherwise.
void modplayer::updateIntPlaylist(int type) {
    const char* key = type == 4 ? "tbcol4" : type == 5 ? "tbcol5" : "tbcol6";
    const char* limitKey = type == 4   ? "Most_Wanted_Count"
                           : type == 5 ? "Last_Added_Count"
                                       : "Last_Played_Count";
    const int64_t limit =
        defaults ? defaults->integerForKey(limitKey).value_or(type == 4 ? 20 : 21) : (type == 4 ? 20 : 21);
    std::vector<TrackRecord> sorted = main_record;
    sortRecords(sorted, key, true);
    record.clear();
    if (type == 4) {
        // The limit caps how many records with a play count above 0 are taken, and a negative
        // limit takes none.
        const size_t size = limit < 0 ? 0 : static_cast<size_t>(limit);
        for (const TrackRecord& r : sorted) {
            if (record.size() >= size) break;
            if (playCount(r) > 0) record.push_back(r);
        }
        return;
    }
    // Here the limit counts days. With 21, records dated within 21 × 86400 seconds stay, with no
    // cap on their number. Undated records are skipped.
    const auto since = std::chrono::system_clock::now() - std::chrono::seconds(limit * 86400);
    for (const TrackRecord& r : sorted) {
        const std::optional<TrackRecord::Date>& date = type == 5 ? r.tbcol5 : r.tbcol6;
        if (date && *date >= since) record.push_back(r);
    }
}

// Every word must appear, ignoring case, in at least one of the four columns. "foo bar" passes
// with foo in tbcol1 and bar in tbcol2.
bool modplayer::passesSearch(const TrackRecord& r) const {
    for (const std::string& word : searchWords)
        if (!containsIgnoringCase(r.tbcol1, word) && !containsIgnoringCase(r.tbcol3, word) &&
            !containsIgnoringCase(r.tbcol_tracker, word) && !containsIgnoringCase(r.tbcol2, word))
            return false;
    return true;
}

void modplayer::updateSearch() {
    search = false;
    searchrecord.clear();
    searchWords = wordsOf(playlistUi ? playlistUi->searchText() : std::string());
    // Whitespace-only text leaves search off, so the full list shows.
    if (!searchWords.empty()) {
        for (const TrackRecord& r : record)
            if (passesSearch(r)) searchrecord.push_back(r);
        search = true;
    }
    if (playlistUi) playlistUi->reloadTable();
    setPlaylistwindowTitle();
}

// The search result keeps the playlist's order: a record that passes goes behind the passing
// records above it.
void modplayer::showInSearch(size_t row) {
    // Example: rows 1 and 3 pass, and now row 2 passes too. One passing row is above it, so it
    // goes to index 1. min keeps the index inside searchrecord.
    if (!search || row >= record.size() || !passesSearch(record[row])) return;
    if (row + 1 == record.size()) {
        searchrecord.push_back(record[row]);
        return;
    }
    const auto above = std::count_if(record.begin(), record.begin() + std::ptrdiff_t(row),
                                     [this](const TrackRecord& r) { return passesSearch(r); });
    searchrecord.insert(searchrecord.begin() +
                            std::min<std::ptrdiff_t>(above, std::ptrdiff_t(searchrecord.size())),
                        record[row]);
}

// The text is matched whole against tbcol1 and tbcol2 only. With 5 rows, row 3 selected and going
// backwards, rows 2, 1, 0 and 4 are tried. One row or none beeps at once.
void modplayer::searchnow(const std::string& text, bool backwards, bool playFound) {
    if (text.empty() || playlistUi == nullptr) return;
    const std::vector<TrackRecord>& shown = shownRecords();
    const int count = static_cast<int>(shown.size());
    const int selected = playlistUi->selectedRow();
    const int start = selected >= 0 && selected < count ? selected : 0;
    // Every other row once, in the direction, wrapping; coming back to the start row finds nothing.
    for (int step = 1; step < count; ++step) {
        const int row = backwards ? (start - step + count) % count : (start + step) % count;
        const TrackRecord& r = shown[size_t(row)];
        if (!containsIgnoringCase(r.tbcol1, text) && !containsIgnoringCase(r.tbcol2, text)) continue;
        playlistUi->selectRow(row);
        if (playFound) {
            if (stopPlayback) stopPlayback();
            if (startPlayback) startPlayback();
        }
        return;
    }
    playlistUi->beep();
}

} // namespace tarnolux
