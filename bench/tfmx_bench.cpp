// TFMX sound through the plug-in and our replay routine, over every shared song (the loader's
// voices are synthesised each tick; the intro and title song plays seven voices).
#include "plugin_render_bench.h"

int main(int argc, char** argv) {
    for (const std::filesystem::path& song : SharedTunes(TIV_TESTDATA, "tfmx", "mdat."))
        benchmark::RegisterBenchmark(("SharedSong/" + song.filename().string()).c_str(),
                                     [song](benchmark::State& state) {
                                         RenderThroughPlugin(state, QUOREL_PLUGIN, song.string());
                                     })
            ->Unit(benchmark::kMillisecond);
    return RunBenchmarks(argc, argv);
}
