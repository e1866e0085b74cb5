// Speed of the 68000 core on workloads shaped like replay routines, in emulated instructions
// and cycles per host second. Every run checks its result against the same code compiled for
// the host, so a fast but wrong core cannot pass.
//
// core_bench --verify runs each workload once and exits non-zero on a wrong result.
// core_bench --repeat N runs the whole mix N times outside the benchmark library (for profilers
// and instruction counters), prints how many emulated instructions and cycles that was, and exits
// non-zero on a wrong result.
//
// Host instructions per emulated instruction, the figure the core's speed goal is set in, cannot
// be read off a timer. Count the host instructions of the passes alone with callgrind and divide
// by the emulated instructions --repeat prints:
//   valgrind --tool=callgrind --toggle-collect='*RunMix*' core_bench --repeat 5
//   host instructions per emulated instruction = "Collected" / the emulated instructions printed
// The benchmarks' instructions/s and cycles/s counters give the same work as a rate.
#include "bench_support.h"
#include "flat_maps.h"

#include <cstdio>
#include <vector>

extern "C" {
#include "workloads.h"
}

extern const unsigned char bench_workloads_data[];
extern const unsigned bench_workloads_size;

namespace {

constexpr uint32_t RamSize = 0x100000;
constexpr uint32_t LoadAddress = 0x10000;
constexpr uint32_t StackTop = 0xF0000;
constexpr uint32_t ReturnAddress = 0xFFFFF0; // outside every fetch region: the run ends there

struct Machine {
    std::vector<uint16_t> ram = std::vector<uint16_t>(RamSize / 2);
    FlatMaps maps{ram.data(), 0, RamSize - 1};
    CpuContext ctx{};

    Machine() { maps.Install(ctx); }

    // Loads the image and prepares a call of the workload.
    void Prepare(uint32_t index) {
        for (uint32_t i = 0; i + 1 < bench_workloads_size; i += 2)
            ram[(LoadAddress + i) / 2] = uint16_t(bench_workloads_data[i] << 8 | bench_workloads_data[i + 1]);
        if (bench_workloads_size & 1)
            ram[(LoadAddress + bench_workloads_size - 1) / 2] =
                uint16_t(bench_workloads_data[bench_workloads_size - 1] << 8);
        ram[(StackTop - 4) / 2] = uint16_t(ReturnAddress >> 16);
        ram[(StackTop - 2) / 2] = uint16_t(ReturnAddress);
        ctx.A[7] = StackTop - 4;
        ctx.D[0] = index;
        ctx.Pc = LoadAddress;
        ctx.Sr = 0x2700;
        ctx.CycleTotal = 0;
        CpuSetContext(&ctx);
    }

    bool Finished() { return CpuGetPc() == ReturnAddress; }

    // Runs to the final return; the result is D0.
    uint32_t RunToEnd(int32_t slice) {
        while (!Finished())
            if (CpuRun(slice) != CpuRunNormal) break;
        CpuGetContext(&ctx);
        return ctx.D[0];
    }
};

struct Profile {
    uint64_t instructions = 0, cycles = 0;
    uint32_t expected = 0;
    bool correct = false;
};

// Counts the instructions of one run by stepping it (each zero-budget run is one instruction).
const Profile& ProfileOf(uint32_t index) {
    static Profile profiles[WORKLOAD_COUNT];
    static bool done[WORKLOAD_COUNT];
    Profile& p = profiles[index];
    if (!done[index]) {
        done[index] = true;
        p.expected = run_workload(index);
        Machine m;
        m.Prepare(index);
        StepTo(ReturnAddress, p.instructions);
        CpuGetContext(&m.ctx);
        p.cycles = m.ctx.CycleTotal;
        p.correct = m.Finished() && m.ctx.D[0] == p.expected;
    }
    return p;
}

const char* const Names[WORKLOAD_COUNT] = {"mix", "shifts", "calls", "arithmetic", "loops", "tracker"};

void Workload(benchmark::State& state) {
    const uint32_t index = uint32_t(state.range(0));
    const Profile& p = ProfileOf(index);
    state.SetLabel(Names[index]);
    if (!p.correct) {
        state.SkipWithError("wrong result from the emulated 68000");
        return;
    }
    Machine m;
    for (auto _ : state) {
        m.Prepare(index);
        if (m.RunToEnd(0x7FFFFFFF) != p.expected) {
            state.SkipWithError("wrong result from the emulated 68000");
            return;
        }
    }
    SetRateCounters(state, p.instructions, p.cycles);
}
BENCHMARK(Workload)->DenseRange(0, WORKLOAD_COUNT - 1)->Unit(benchmark::kMillisecond);

// All workloads back to back: the figure the speed target is about.
void Mix(benchmark::State& state) {
    uint64_t instructions = 0, cycles = 0;
    for (uint32_t i = 0; i < WORKLOAD_COUNT; ++i) {
        const Profile& p = ProfileOf(i);
        if (!p.correct) {
            state.SkipWithError("wrong result from the emulated 68000");
            return;
        }
        instructions += p.instructions;
        cycles += p.cycles;
    }
    Machine m;
    for (auto _ : state) {
        for (uint32_t i = 0; i < WORKLOAD_COUNT; ++i) {
            m.Prepare(i);
            benchmark::DoNotOptimize(m.RunToEnd(0x7FFFFFFF));
        }
    }
    SetRateCounters(state, instructions, cycles);
}
BENCHMARK(Mix)->Unit(benchmark::kMillisecond);

int Verify() {
    int failures = 0;
    for (uint32_t i = 0; i < WORKLOAD_COUNT; ++i) {
        const Profile& p = ProfileOf(i);
        std::printf("%-10s %s: %llu instructions, %llu cycles\n", Names[i], p.correct ? "ok" : "WRONG",
                    (unsigned long long)p.instructions, (unsigned long long)p.cycles);
        failures += !p.correct;
    }
    return failures ? 1 : 0;
}

// The mix n times at full budget, without stepping or timing: all that callgrind counts with
// --toggle-collect='*RunMix*'.
[[gnu::noinline]] int RunMix(int n, const uint32_t (&expected)[WORKLOAD_COUNT]) {
    Machine m;
    int failures = 0;
    for (int k = 0; k < n; ++k)
        for (uint32_t i = 0; i < WORKLOAD_COUNT; ++i) {
            m.Prepare(i);
            failures += m.RunToEnd(0x7FFFFFFF) != expected[i];
        }
    return failures;
}

int Repeat(int n) {
    uint32_t expected[WORKLOAD_COUNT];
    uint64_t instructions = 0, cycles = 0;
    for (uint32_t i = 0; i < WORKLOAD_COUNT; ++i) {
        const Profile& p = ProfileOf(i);
        expected[i] = p.expected;
        instructions += p.instructions;
        cycles += p.cycles;
    }
    const int failures = RunMix(n, expected);
    std::printf("%d passes of the mix: %llu emulated instructions, %llu cycles\n", n,
                (unsigned long long)(instructions * uint64_t(n)), (unsigned long long)(cycles * uint64_t(n)));
    if (failures) std::printf("%d wrong results\n", failures);
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    CpuBuildTable();
    return BenchMain(argc, argv, Verify, Repeat);
}
