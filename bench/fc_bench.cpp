// Future Composer sound through the plug-in and our replay routine, over every shared 1.3 and
// 1.4 tune.
#include "plugin_render_bench.h"

int main(int argc, char** argv) {
    for (const std::filesystem::path& tune : SharedTunes(TIV_TESTDATA, "fc"))
        benchmark::RegisterBenchmark(("SharedTune/" + tune.filename().string()).c_str(),
                                     [tune](benchmark::State& state) {
                                         RenderThroughPlugin(state, ZATHO_PLUGIN, tune.string());
                                     })
            ->Unit(benchmark::kMillisecond);
    return RunBenchmarks(argc, argv);
}
