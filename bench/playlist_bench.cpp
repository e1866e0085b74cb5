// Playlist files: reading and writing a full list (1000 entries), and loading the default
// playlist as the player does at start-up, where every entry's file is looked up through the
// SNDH plug-in to mark the missing ones.
//
//   playlist_bench --benchmark_filter=Decode
//   playlist_bench --benchmark_filter=LoadThroughThePlugin
#include "winplayer/playlist/HostTuneLookup.h"
#include "winplayer/playlist/PlaylistFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A full list over the shared SNDH tunes, packed and plain, again and again.
std::vector<PlaylistEntry> FullList() {
    // Directory order is unspecified, so the tunes may come in a different order from run to run.
    std::vector<std::string> tunes;
    for (const char* folder : {"sndh/plain", "sndh/ice"})
        for (const auto& file : fs::directory_iterator(fs::path(TIV_TESTDATA) / folder))
            if (file.path().extension() == ".sndh") tunes.push_back(file.path().string());
    std::vector<PlaylistEntry> entries;
    // Fills up to MaxEntries entries, cycling through the tunes: with 7 tunes, entry 9 gets
    // tunes[2]. When no tune is found, the list stays empty and the modulo is never reached.
    for (int i = 0; i < PlaylistEntries::MaxEntries && !tunes.empty(); ++i) {
        PlaylistEntry entry;
        // Every entry has the same fixed text in its columns except the fifth, which holds a
        // tune's path.
        entry.Columns = {
            "A title of a usual length", "Some composer", "1", "03:00", tunes[i % tunes.size()], "3", "50"};
        entry.Data = 9000;
        entries.push_back(entry);
    }
    return entries;
}

void Encode(benchmark::State& state) {
    const std::vector<PlaylistEntry> entries = FullList();
    // The list is built once, outside the timed loop, so only encoding is measured.
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodePlaylist(DefaultColumnLayout(), entries, "/x/TIV.tvl", true));
}
BENCHMARK(Encode)->Unit(benchmark::kMillisecond);

void Decode(benchmark::State& state) {
    // Encoded once beforehand; each iteration decodes into a fresh contents object.
    const std::string bytes = EncodePlaylist(DefaultColumnLayout(), FullList(), "/x/TIV.tvl", true);
    for (auto _ : state) {
        PlaylistFileContents contents;
        std::string error;
        if (!DecodePlaylist(bytes, "/x/TIV.tvl", true, contents, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(contents);
    }
}
BENCHMARK(Decode)->Unit(benchmark::kMillisecond);

// Builds a temporary folder whose plugins directory links to the SNDH plug-in. It saves the full
// list there once, and then times loads that look up every entry through the engine.
void LoadThroughThePlugin(benchmark::State& state) {
    std::string pattern = (fs::temp_directory_path() / "tiv-bench-XXXXXX").string();
    const fs::path folder = mkdtemp(pattern.data());
    fs::create_directories(folder / "plugins");
    fs::create_symlink(OSTREL_PLUGIN, folder / "plugins/ostrel.tiv");
    const HWND window = CreateWindowHandle();
    {
        PlayerEngine engine((folder / "tiv.ini").string(), (folder / "plugins/").string());
        // Without the plug-in the loads below would have nothing to look entries up with.
        if (!engine.Initialise(window)) state.SkipWithError("no plug-in");
        const std::string path = (folder / "TIV.tvl").string();
        PlaylistEntries written({});
        for (PlaylistEntry& entry : FullList()) written.InsertEntry(-1, entry);
        std::string error;
        SavePlaylist(path, written, DefaultColumnLayout(), true, error);
        for (auto _ : state) {
            // A new list and lookup are made on each iteration, so no lookup result carries over
            // between loads.
            PlaylistEntries list(HostTuneLookup(engine));
            ColumnLayout columns;
            if (!LoadPlaylist(path, list, columns, true, error)) state.SkipWithError(error.c_str());
            benchmark::DoNotOptimize(list.Count());
        }
        // The inner block ends the engine before the window it was initialised with is destroyed.
        engine.Shutdown(false);
    }
    DestroyWindowHandle(window);
    fs::remove_all(folder);
}
// A fixed two iterations, because every load looks up all entries through the plug-in.
BENCHMARK(LoadThroughThePlugin)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

// Supplies main, which parses the benchmark flags and runs every registered benchmark.
BENCHMARK_MAIN();
