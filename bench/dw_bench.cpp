// David Whittaker sound through the plug-in, over the shared tune.
#include "plugin_render_bench.h"

#include <filesystem>

namespace {

void SharedTune(benchmark::State& state) {
    RenderThroughPlugin(state, BELCOR_PLUGIN,
                        (std::filesystem::path(TIV_TESTDATA) / "whittaker/beast1.title.dw").string());
}

} // namespace

BENCHMARK(SharedTune)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
