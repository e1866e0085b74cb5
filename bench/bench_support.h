// What the core and machine benchmarks share: counting instructions by stepping, the rate
// counters they report, and their command line.
#pragma once

#include "cpu68k.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

// A run that has not ended after this many instructions is taken to be lost.
constexpr uint64_t StepLimit = 100000000;

// Steps the core until its PC is at the end address (each zero-budget run is one instruction),
// adding to the count; stops early at a run that does not end normally or at the step limit.
inline void StepTo(uint32_t end, uint64_t& instructions) {
    while (CpuGetPc() != end && instructions < StepLimit) {
        if (CpuRun(0) != CpuRunNormal) break;
        ++instructions;
    }
}

// Emulated instructions and cycles per host second, from the counts of one iteration.
inline void SetRateCounters(benchmark::State& state, uint64_t instructions, uint64_t cycles) {
    state.counters["instructions/s"] =
        benchmark::Counter(double(instructions), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["cycles/s"] =
        benchmark::Counter(double(cycles), benchmark::Counter::kIsIterationInvariantRate);
}

// --verify and --repeat N run outside the benchmark library; anything else goes to it.
inline int BenchMain(int argc, char** argv, int (*verify)(), int (*repeat)(int)) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--verify") return verify();
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--repeat") return repeat(std::atoi(argv[i + 1]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
