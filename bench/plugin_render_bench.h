// Seconds of sound rendered per second of one core, through a plug-in as the player drives it.
// The "x_realtime" counter is that ratio; "m68k_Mcycles" the emulated 68000 cycles per second of
// sound, in millions.
#pragma once

#include "tests/plugins/MachinePluginSession.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

inline void RenderThroughPlugin(benchmark::State& state, const char* plugin, const std::string& tune) {
    constexpr uint32_t BlockBytes = 8820; // the player's default buffer: 50 ms
    constexpr int BlocksPerSecond = 20;
    MachinePluginSession session;
    if (!session.Load(plugin)) {
        state.SkipWithError("the plug-in does not load");
        return;
    }
    session.Init();
    session.Host.TuneLength = 0x7FFFFFFF;
    if (session.Start(tune, 1) != PluginSuccess) {
        state.SkipWithError("the tune does not start");
        return;
    }
    session.Host.FadeLevel = 1.0f;
    std::vector<int16_t> block(BlockBytes / 2);
    // The machine's count of the 68000 cycles its routine runs, which these plug-ins leave as it
    // grows (32 bits: taken a second of sound at a time).
    uint64_t cycles = 0;
    uint32_t counted = session.M->CycleCounter;
    for (auto _ : state) {
        for (int i = 0; i < BlocksPerSecond; ++i) session.Entries.FillSoundBuffer(block.data(), BlockBytes);
        benchmark::DoNotOptimize(block.data());
        cycles += uint32_t(session.M->CycleCounter - counted);
        counted = session.M->CycleCounter;
    }
    if (session.Host.EmulationError != 0) state.SkipWithError("emulation error");
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Emulated 68000 cycles per second of sound, in millions.
    state.counters["m68k_Mcycles"] = double(cycles) / 1e6 / double(std::max<int64_t>(1, state.iterations()));
}

// The shared tunes of one folder under the test data whose names start with prefix, in name order.
inline std::vector<std::filesystem::path> SharedTunes(const std::filesystem::path& testData,
                                                      const char* folder, const std::string& prefix = "") {
    std::vector<std::filesystem::path> tunes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(testData / folder, error))
        if (entry.is_regular_file() && entry.path().filename().string().starts_with(prefix))
            tunes.push_back(entry.path());
    std::sort(tunes.begin(), tunes.end());
    return tunes;
}

// The benchmark library's command line, after the benchmarks have been registered.
inline int RunBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
