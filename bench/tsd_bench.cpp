// TSD sound through the plug-in: the DMA mixer and our replay routine playing the shared tune.
#include "plugin_render_bench.h"

#include <filesystem>

namespace {

void SharedTune(benchmark::State& state) {
    RenderThroughPlugin(state, NISTRA_PLUGIN,
                        (std::filesystem::path(TIV_TESTDATA) / "tsd" / "The_Entrance_slice.tsd").string());
}

} // namespace

BENCHMARK(SharedTune)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
