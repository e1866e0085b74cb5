// TFMX sound through the plug-in and our replay routine, over shared songs (the loader's
// voices are synthesised each tick).
#include "plugin_render_bench.h"

#include <filesystem>

namespace {

void SharedSong(benchmark::State& state, const char* name) {
    RenderThroughPlugin(state, QUOREL_PLUGIN, (std::filesystem::path(TIV_TESTDATA) / "tfmx" / name).string());
}

} // namespace

BENCHMARK_CAPTURE(SharedSong, world_1, "mdat.Turrican2_world_1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SharedSong, gemx, "mdat.GemX_ingame")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SharedSong, loader, "mdat.Turrican2_loader")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
