// Hippel sound through the plug-in and our replay routine: the shared COSO tune (four voices)
// and a small seven-voice tune with a note on every voice (four of them mixed by the routine).
#include "plugin_render_bench.h"
#include "tests/hippel/HippelBuild.h"

#include <filesystem>
#include <fstream>

namespace {

// A copy of the tune under the name the plug-in plays it by, in the temporary folder.
std::string Placed(const std::string& name, const hippel_build::Bytes& bytes) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
}

void SharedCoso(benchmark::State& state) {
    const std::filesystem::path source =
        std::filesystem::path(TIV_TESTDATA) / "hippel" / "wassermu-repaired.hipc";
    std::ifstream in(source, std::ios::binary);
    const hippel_build::Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    RenderThroughPlugin(state, MORVIK_PLUGIN, Placed("hippel_bench_wassermu.hip", bytes));
}

void SevenVoices(benchmark::State& state) {
    hippel_build::Tune t = hippel_build::OneNote();
    t.SevenVoices = true;
    t.Patterns = {hippel_build::TfmxPattern(0x19)};
    t.Sounds = {{0xE2, 0x00, 0x00, 0x0C, 0x00, 0x07, 0xE0, 0x02}}; // an arpeggio, on every tick
    hippel_build::Bytes step(28, 0);
    step[1] = 160;
    t.Steps = {step};
    RenderThroughPlugin(state, MORVIK_PLUGIN, Placed("hippel_bench_seven.h7v", hippel_build::Tfmx(t)));
}

} // namespace

BENCHMARK(SharedCoso)->Unit(benchmark::kMillisecond);
BENCHMARK(SevenVoices)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
