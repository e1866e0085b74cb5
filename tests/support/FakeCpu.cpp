/*
 * Implements the core's Cpu* entry points over one static State, which S() creates on first use
 * and Reset() replaces whole, so each test starts clean. CpuRun records the budget and marks the
 * run. It then lets the script charge cycles through Charge, or charges the whole budget when
 * there is no script, and adds the charge to the context's CycleTotal. The cycle queries also
 * count cycles charged by a run still in progress.
 */
#include "FakeCpu.h"

#include "cpu68k/regions.h"

#include <utility>

namespace fakecpu {
namespace {

struct State {
    CpuContext Context{};
    RunScript Script;
    bool Running = false;
    bool EndSlice = false;
    uint32_t Used = 0;
    Log Calls;
};

State& S() {
    static State state;
    return state;
}

} // namespace

void Reset() {
    S() = State{};
}
void SetRunScript(RunScript script) {
    S().Script = std::move(script);
}
CpuContext& Active() {
    return S().Context;
}
void Charge(uint32_t cycles) {
    S().Used += cycles;
}
bool SliceEnded() {
    return S().EndSlice;
}
bool InRun() {
    return S().Running;
}
const Log& Calls() {
    return S().Calls;
}

} // namespace fakecpu

using namespace fakecpu;

int CpuBuildTable() {
    ++S().Calls.BuildTableCalls;
    return 0;
}

uint32_t CpuRun(int32_t budget) {
    State& s = S();
    s.Calls.Budgets.push_back(budget);
    s.Running = true;
    s.EndSlice = false;
    s.Used = 0;
    uint32_t result = CpuRunNormal;
    if (s.Script)
        result = s.Script(budget);
    else
        s.Used = uint32_t(budget);
    s.Context.CycleTotal += s.Used;
    s.Running = false;
    return result;
}

size_t CpuContextSize() {
    return sizeof(CpuContext);
}

int CpuGetContext(CpuContext* destination) {
    *destination = S().Context;
    return 0;
}

int CpuSetContext(const CpuContext* source) {
    S().Context = *source;
    return 0;
}

// Used is added only while Running, so code called from inside a script sees the cycles charged so
// far; after CpuRun returns they are already in CycleTotal.
uint32_t CpuCycleTotal() {
    return S().Context.CycleTotal + (S().Running ? S().Used : 0);
}

uint32_t CpuTakeCycleTotal() {
    const uint32_t total = CpuCycleTotal();
    S().Context.CycleTotal = 0;
    S().Used = 0;
    return total;
}

uint32_t CpuQueryCycles(int32_t take) {
    return take ? CpuTakeCycleTotal() : CpuCycleTotal();
}

// Outside a run there is no slice to end, so the request is dropped.
void CpuEndSlice() {
    if (S().Running) S().EndSlice = true;
}

uint32_t CpuGetPc() {
    return S().Context.Pc;
}

int32_t CpuPeekWord(uint32_t address) {
    return PeekFetchMap(S().Context.SupervisorMaps.Fetch, address);
}

int32_t CpuReset() {
    ++S().Calls.ResetCalls;
    // While a run is in progress the reset is refused with 1; otherwise the context is reset by
    // ResetContext.
    if (S().Running) return 1;
    return ResetContext(S().Context);
}

int32_t CpuRequestInterrupt(int32_t, int32_t) {
    return 2;
}
void CpuTakeInterrupts() {}
