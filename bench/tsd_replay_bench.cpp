// Our TSD replay routine alone on the emulated machine: one second of Timer A calls (50 frames
// of DMA sound) of the shared tune. "x_realtime" is seconds of sound per second of one core.
#include "ReplayHarness.h"
#include "machine/MfpRegisters.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

REPLAY_ROUTINE(tsd_replay)

namespace {

void SharedTune(benchmark::State& state) {
    constexpr uint32_t LoadAddress = 0x10000, DataAddress = 0x40000;
    std::ifstream in(std::filesystem::path(TIV_TESTDATA) / "tsd" / "The_Entrance_slice.tsd",
                     std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ReplayHarness h(LoadAddress, DataAddress);
    h.M->MachineType = 0;
    h.Load(tsd_replay_routine(), file);
    if (file.empty() || !h.Init(1, DataAddress, ReplayInitEntry, 10000)) {
        state.SkipWithError("the tune does not start");
        return;
    }
    EmuMachine& m = *h.M;
    const uint32_t handler = m.LoadEmuLong(m.MainRam + mfp::TimerAVector);
    for (auto _ : state)
        for (int call = 0; call < 50; ++call) {
            PrepareReplayCall(m.MainContext, m.RamTop, handler, 0x2000);
            if (!m.RunMain(200)) {
                state.SkipWithError("emulation error");
                return;
            }
        }
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(SharedTune)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
