// TFMX sound from our replay routine on the emulated machine through the Paula mixer (the work
// of the plug-in's sound buffers), over shared songs; and the routine's play calls alone, to
// tell its share from the mixer's. "x_realtime" is seconds of sound per second of one core.
#include "ReplayHarness.h"
#include "plugins/common/PaulaMixer.h"
#include "plugins/tfmx/replay/TfmxRoutine.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

REPLAY_ROUTINE(tfmx_replay)

namespace {

std::vector<uint8_t> ReadFile(const std::string& name) {
    std::ifstream in(std::filesystem::path(TIV_TESTDATA) / "tfmx" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Places the shared pair and starts its first song; false (with the error given) if it does not.
bool StartSong(benchmark::State& state, ReplayHarness& h, const char* name) {
    const std::vector<uint8_t> mdat = ReadFile(std::string("mdat.") + name),
                               smpl = ReadFile(std::string("smpl.") + name);
    std::vector<uint8_t> placed = mdat;
    placed.resize(TfmxSampleAddress(uint32_t(mdat.size())) - TfmxDataAddress, 0);
    placed.insert(placed.end(), smpl.begin(), smpl.end());
    h.A1 = TfmxSampleAddress(uint32_t(mdat.size()));
    h.Load(tfmx_replay_routine(), placed);
    if (mdat.empty() || !h.Init(1, TfmxDataAddress)) {
        state.SkipWithError("the song does not start");
        return false;
    }
    return true;
}

void SharedSong(benchmark::State& state, const char* name) {
    constexpr uint32_t BlockBytes = 8820; // the player's default buffer: 50 ms
    constexpr int BlocksPerSecond = 20;
    ReplayHarness h(TfmxLoadAddress, TfmxDataAddress);
    if (!StartSong(state, h, name)) return;
    PaulaMixer mixer(paula_family::Tfmx);
    mixer.Attach(&h.Host, h.M.get());
    mixer.TuneFinished = [] {};
    mixer.AddElapsedSeconds = [](int32_t) {};
    mixer.SetTickRate(50);
    mixer.Reset();
    h.Host.FadeLevel = 1.0f;
    h.Host.TuneLength = 0x7FFFFFFF;
    std::vector<int16_t> block(BlockBytes / 2);
    for (auto _ : state) {
        for (int i = 0; i < BlocksPerSecond; ++i) mixer.Render(block.data(), BlockBytes);
        benchmark::DoNotOptimize(block.data());
    }
    if (h.Host.EmulationError != 0) state.SkipWithError("emulation error");
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// One second of play calls (50 ticks), without sound.
void RoutineOnly(benchmark::State& state, const char* name) {
    ReplayHarness h(TfmxLoadAddress, TfmxDataAddress);
    if (!StartSong(state, h, name)) return;
    for (auto _ : state)
        for (int call = 0; call < 50; ++call)
            if (!h.Play()) {
                state.SkipWithError("emulation error");
                return;
            }
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK_CAPTURE(SharedSong, world_1, "Turrican2_world_1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SharedSong, gemx, "GemX_ingame")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SharedSong, loader, "Turrican2_loader")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RoutineOnly, world_1, "Turrican2_world_1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RoutineOnly, gemx, "GemX_ingame")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RoutineOnly, loader, "Turrican2_loader")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
