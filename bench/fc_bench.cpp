// Future Composer sound through the plug-in and our replay routine, over a 1.3 and a 1.4 tune.
#include "plugin_render_bench.h"

#include <filesystem>

namespace {

void SharedTune(benchmark::State& state, const char* name) {
    RenderThroughPlugin(state, ZATHO_PLUGIN, (std::filesystem::path(TIV_TESTDATA) / "fc" / name).string());
}

} // namespace

BENCHMARK_CAPTURE(SharedTune, smod, "chambers_of_shaolin-trapped_in_china-repaired.smod")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SharedTune, fc14, "dug.fc14")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
