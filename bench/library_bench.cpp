// The library store at sizes users reach: adding a file to a large library (two linear scans),
// saving the shown playlist with the library (the whole defaults file is written, or nothing when
// nothing changed), keeping a counted play (the whole file against the journal of plays), and a
// playlist following the library on a switch, and opening a file the library holds.

#include "PlayJournal.h"
#include "PlaylistUi.h"
#include "UserDefaults.h"
#include "modplayer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

std::vector<tarnolux::TrackRecord> syntheticLibrary(size_t count) {
    std::vector<tarnolux::TrackRecord> records(count);
    for (size_t i = 0; i < count; ++i) {
        auto& r = records[i];
        r.tbcol1 = "module" + std::to_string(i) + ".mod";
        r.tbcol2 = "Track " + std::to_string(i);
        r.tbcol3 = "/home/user/Music/folder" + std::to_string(i % 50);
        r.tbcol4 = std::to_string(i % 7);
        r.tbcol5 = tarnolux::TrackRecord::Date(std::chrono::seconds(1700000000 + i));
        r.tbcol_size = int64_t(20000 + i);
        r.tbcol_length = int64_t(176400) * int64_t(60 + i % 300);
        r.tbcol_tracker = "Protracker";
    }
    return records;
}

std::string scratchFile() {
    std::random_device seed;
    return (std::filesystem::temp_directory_path() / ("tarnolux-bench-" + std::to_string(seed())) / "d.plist")
        .string();
}

void BM_AddToLargeLibrary(benchmark::State& state) {
    tarnolux::modplayer player;
    player.main_record = syntheticLibrary(size_t(state.range(0)));
    player.record = player.main_record;
    for (auto _ : state) {
        benchmark::DoNotOptimize(player.addeintragtotable("/nonexistent/new.mod", -1, "comment"));
        player.main_record.pop_back();
        player.record.pop_back();
    }
}
BENCHMARK(BM_AddToLargeLibrary)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A library of the given size in the defaults of a scratch folder, which goes at the end.
struct StoredLibrary {
    explicit StoredLibrary(size_t size) {
        player.defaults = &defaults;
        player.main_record = syntheticLibrary(size);
        player.record = player.main_record;
    }
    ~StoredLibrary() { std::filesystem::remove_all(std::filesystem::path(path).parent_path()); }
    // One play of the last track counted in the lists; the record as it is now.
    const tarnolux::TrackRecord& countPlay() {
        player.record.back().tbcol4 = player.main_record.back().tbcol4 = std::to_string(++count);
        player.record.back().tbcol6 = player.main_record.back().tbcol6 = std::chrono::system_clock::now();
        return player.main_record.back();
    }

    const std::string path = scratchFile();
    mac::UserDefaults defaults{path};
    tarnolux::modplayer player;
    int count = 0;
};

void BM_SaveShownPlaylist(benchmark::State& state) {
    StoredLibrary library(size_t(state.range(0)));
    for (auto _ : state) {
        // One play counted: the library changed and is written.
        library.countPlay();
        library.player.savecurrentplaylist();
    }
    state.counters["bytes_per_play"] = double(std::filesystem::file_size(library.path));
}
BENCHMARK(BM_SaveShownPlaylist)->Arg(1000)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

// Keeping one counted play: the save above is how it was kept before (the whole settings file
// written); now one record is appended to the journal beside the file. bytes_per_play is what
// reaches the file system each time.
void BM_KeepCountedPlay_Journal(benchmark::State& state) {
    StoredLibrary library(size_t(state.range(0)));
    library.player.savecurrentplaylist();
    const auto settingsBytes = std::filesystem::file_size(library.path);
    tarnolux::PlayJournal journal(library.path);
    for (auto _ : state)
        if (!journal.append(library.countPlay())) state.SkipWithError("the journal cannot be written");
    if (std::filesystem::file_size(library.path) != settingsBytes)
        state.SkipWithError("the settings were written");
    state.counters["bytes_per_play"] =
        double(std::filesystem::file_size(journal.path())) / double(std::max(library.count, 1));
}
BENCHMARK(BM_KeepCountedPlay_Journal)->Arg(1000)->Arg(200000)->Unit(benchmark::kMicrosecond);

// A start after a run that was killed: the plays of its journal (a day of them) are folded into
// the stored library before anything reads it.
void BM_FoldJournalAtStart(benchmark::State& state) {
    mac::PropertyList defaults;
    const auto records = syntheticLibrary(size_t(state.range(0)));
    tarnolux::storePlaylist(defaults, tarnolux::MainLibraryName, records);
    std::vector<tarnolux::CountedPlay> plays;
    for (size_t i = 0; i < 300; ++i) {
        const auto& r = records[i * 7919 % records.size()];
        plays.push_back({r.tbcol1, r.tbcol3, "9",
                         std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())});
    }
    for (auto _ : state) benchmark::DoNotOptimize(tarnolux::PlayJournal::foldInto(defaults, plays));
}
BENCHMARK(BM_FoldJournalAtStart)->Arg(1000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The save at the end of a session when nothing changed since the last one.
void BM_SaveUnchangedLibrary(benchmark::State& state) {
    StoredLibrary library(size_t(state.range(0)));
    library.player.savecurrentplaylist();
    for (auto _ : state) library.player.savecurrentplaylist();
}
BENCHMARK(BM_SaveUnchangedLibrary)->Arg(1000)->Arg(200000)->Unit(benchmark::kMillisecond);

// Opening a file the library holds already (a second start with it, the media controls' OpenUri):
// the record is found and shown; bytes_written is what reached the settings file per open.
void BM_OpenFileInLibrary(benchmark::State& state) {
    // The table's selection, which the open moves to the file's row.
    struct Selection : tarnolux::PlaylistUi {
        int selectedRow() const override { return row; }
        void selectRow(int selected) override { row = selected; }
        int row = -1;
    } table;
    StoredLibrary library(size_t(state.range(0)));
    library.player.playlistUi = &table;
    // Two records whose files exist, opened in turn: each open selects another row.
    std::vector<std::string> files;
    for (size_t i : {size_t(0), library.player.main_record.size() / 2}) {
        auto& r = library.player.main_record[i];
        r.tbcol3 = std::filesystem::path(library.path).parent_path().string();
        library.player.record[i] = r;
        files.push_back(r.tbcol3 + "/" + r.tbcol1);
        std::filesystem::create_directories(r.tbcol3);
        std::ofstream(files.back()) << "M.K.";
    }
    library.player.checkExtension = false;
    library.player.savecurrentplaylist();
    uint64_t written = 0;
    size_t opens = 0;
    for (auto _ : state) {
        const auto before = std::filesystem::last_write_time(library.path);
        library.player.openFiles({files[opens++ % files.size()]});
        if (std::filesystem::last_write_time(library.path) != before)
            written += std::filesystem::file_size(library.path);
    }
    state.counters["bytes_written"] = double(written) / double(std::max<size_t>(opens, 1));
}
BENCHMARK(BM_OpenFileInLibrary)->Arg(1000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_FollowTheLibrary(benchmark::State& state) {
    tarnolux::modplayer player;
    player.main_record = syntheticLibrary(size_t(state.range(0)));
    const auto playlist = std::vector<tarnolux::TrackRecord>(player.main_record.begin(),
                                                             player.main_record.begin() + state.range(0) / 2);
    for (auto _ : state) {
        player.record = playlist;
        player.updateLocalWithMainplayist();
        benchmark::DoNotOptimize(player.record.data());
    }
}
BENCHMARK(BM_FollowTheLibrary)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
