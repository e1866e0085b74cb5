// Hippel sound through the plug-in and our replay routine: every shared tune (the Amiga ones and
// the two COSO blocks from Atari ST files, four voices each) and a small seven-voice tune with a
// note on every voice (four of them mixed by the routine).
#include "plugin_render_bench.h"
#include "tests/hippel/HippelBuild.h"

#include <fstream>
#include <iterator>

namespace {

// A copy of the tune under the name the plug-in plays it by, in the temporary folder.
std::string Placed(const std::string& name, const hippel_build::Bytes& bytes) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
}

// The extension the plug-in knows a shared file's layout by.
std::string PlayedAs(const std::filesystem::path& tune) {
    const std::string extension = tune.extension().string();
    if (extension == ".coso") return ".soc"; // the ST variant's COSO block
    if (extension == ".hipc") return ".hip";
    return extension;
}

void SharedTune(benchmark::State& state, const std::filesystem::path& source) {
    std::ifstream in(source, std::ios::binary);
    const hippel_build::Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    RenderThroughPlugin(state, MORVIK_PLUGIN,
                        Placed("hippel_bench_" + source.stem().string() + PlayedAs(source), bytes));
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

int main(int argc, char** argv) {
    for (const std::filesystem::path& tune : SharedTunes(TIV_TESTDATA, "hippel"))
        benchmark::RegisterBenchmark(("SharedTune/" + tune.filename().string()).c_str(), SharedTune, tune)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SevenVoices", SevenVoices)->Unit(benchmark::kMillisecond);
    return RunBenchmarks(argc, argv);
}
