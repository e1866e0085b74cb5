// Speed of the 68000 core through the emulated machine, called as a replay plug-in calls it: one
// RunMain per tick of a tune, each a few milliseconds of budget, so that what every call costs
// besides the instructions (the machine's lock, the context going in and out, starting and
// ending the run) counts. The routine writes the sound chip's registers through the machine's
// handlers and mixes a block of samples. Figures are emulated instructions and cycles per host
// second, as core_bench gives them for the core alone.
//
// machine_bench --verify runs one pass of the tune and exits non-zero on a wrong result.
// machine_bench --repeat N plays N passes outside the benchmark library (for profilers).
#include "bench_support.h"
#include "machine/EmuMachine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include "replay.h"
}

extern const unsigned char bench_replay_data[];
extern const unsigned bench_replay_size;

namespace {

// The budget of one call: a tick takes well under it.
constexpr uint32_t TickMilliseconds = 5;

struct Pass {
    uint64_t instructions = 0, cycles = 0;
    uint32_t checksum = 0;
};

// The routine loaded as a plug-in loads one: at the load address of a cleared, prepared RAM.
void Load(EmuMachine& m) {
    std::fill(m.MainRam, m.MainRam + EmuMachine::RamSize, 0);
    std::copy(bench_replay_data, bench_replay_data + bench_replay_size, m.MainRam + m.LoadAddress);
    m.PrepareMemory(m.MainRam, EmuMachine::RamSize);
    m.ResetContext(0);
}

// Each call starts the routine afresh; its RTS leaves the RAM and ends the run.
void PrepareCall(EmuMachine& m) {
    m.MainContext.Pc = m.LoadAddress;
    m.MainContext.A[7] = m.RamTop;
    m.MainContext.Sr = 0x2300;
}

// One pass of the tune through RunMain; the checksum sums the ticks' results.
bool PlayPass(EmuMachine& m, uint32_t& checksum) {
    checksum = 0;
    for (int tick = 0; tick < REPLAY_TICKS_PER_PASS; ++tick) {
        PrepareCall(m);
        if (!m.RunMain(TickMilliseconds)) return false;
        checksum += m.MainContext.D[0];
    }
    return true;
}

// The expected checksum of a pass, and the instructions and cycles of one, counted by stepping
// the core (each zero-budget run is one instruction) on the machine's own context and maps.
const Pass& Expected(bool& correct) {
    static Pass pass;
    static bool done = false, ok = false;
    if (!done) {
        done = true;
        uint32_t expected = 0;
        for (int tick = 0; tick < REPLAY_TICKS_PER_PASS; ++tick) expected += replay_tick();
        EmuMachine m;
        m.ResetMachine();
        Load(m);
        for (int tick = 0; tick < REPLAY_TICKS_PER_PASS; ++tick) {
            PrepareCall(m);
            CpuSetContext(&m.MainContext);
            StepTo(0xFFFFFFFF, pass.instructions);
            pass.cycles += CpuTakeCycleTotal();
            CpuGetContext(&m.MainContext);
            pass.checksum += m.MainContext.D[0];
        }
        // The same pass through RunMain must agree.
        uint32_t played = 0;
        Load(m);
        ok = pass.checksum == expected && PlayPass(m, played) && played == expected;
        pass.checksum = expected;
    }
    correct = ok;
    return pass;
}

void ReplayThroughMachine(benchmark::State& state) {
    bool correct = false;
    const Pass& pass = Expected(correct);
    if (!correct) {
        state.SkipWithError("wrong result from the emulated machine");
        return;
    }
    EmuMachine m;
    m.ResetMachine();
    Load(m);
    for (auto _ : state) {
        uint32_t checksum = 0;
        if (!PlayPass(m, checksum) || checksum != pass.checksum) {
            state.SkipWithError("wrong result from the emulated machine");
            return;
        }
    }
    SetRateCounters(state, pass.instructions, pass.cycles);
    state.counters["calls/s"] =
        benchmark::Counter(double(REPLAY_TICKS_PER_PASS), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(ReplayThroughMachine)->Unit(benchmark::kMillisecond);

// What a call costs besides its instructions: the same calls of a routine that is one RTS.
void EmptyCallThroughMachine(benchmark::State& state) {
    constexpr uint32_t RtsAddress = 0x8000;
    EmuMachine m;
    m.ResetMachine();
    Load(m);
    const uint16_t rts = 0x4E75;
    std::memcpy(m.MainRam + RtsAddress, &rts, 2);
    for (auto _ : state) {
        for (int tick = 0; tick < REPLAY_TICKS_PER_PASS; ++tick) {
            m.MainContext.Pc = RtsAddress;
            m.MainContext.A[7] = m.RamTop;
            m.MainContext.Sr = 0x2300;
            if (!m.RunMain(TickMilliseconds)) {
                state.SkipWithError("the RTS did not return");
                return;
            }
        }
    }
    state.counters["calls/s"] =
        benchmark::Counter(double(REPLAY_TICKS_PER_PASS), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(EmptyCallThroughMachine)->Unit(benchmark::kMicrosecond);

int Verify() {
    bool correct = false;
    const Pass& pass = Expected(correct);
    std::printf("replay %s: %d calls, %llu instructions, %llu cycles\n", correct ? "ok" : "WRONG",
                REPLAY_TICKS_PER_PASS, (unsigned long long)pass.instructions,
                (unsigned long long)pass.cycles);
    return correct ? 0 : 1;
}

int Repeat(int n) {
    bool correct = false;
    const Pass& pass = Expected(correct);
    EmuMachine m;
    m.ResetMachine();
    Load(m);
    int failures = !correct;
    for (int k = 0; k < n; ++k) {
        uint32_t checksum = 0;
        failures += !PlayPass(m, checksum) || checksum != pass.checksum;
    }
    if (failures) std::printf("%d wrong passes\n", failures);
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    return BenchMain(argc, argv, Verify, Repeat);
}
