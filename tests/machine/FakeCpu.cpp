/*
 * Implements the Cpu* entry points over one process-wide State that tests drive through the
 * fakecpu functions: Reset clears everything, SetRunScript installs the body of each later CpuRun,
 * and Calls records table builds, resets and every run's budget. CpuRun clears the slice flag and
 * used count, runs the script or, with none, charges the whole budget, then adds Used into the
 * context's CycleTotal. While a run is in progress, CpuCycleTotal adds the cycles charged so far.
 * CpuReset and CpuPeekWord read 68000 words through the supervisor fetch map, which ends at a
 * region whose bounds are both MapEnd.
 */
#include "FakeCpu.h"

#include <cstring>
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

// Both bounds are inclusive; a null map or a missing region gives nullptr.
const FetchRegion* FindFetch(const FetchRegion* map, uint32_t address) {
    for (; map && !(map->First == MapEnd && map->Last == MapEnd); ++map)
        if (map->First <= address && address <= map->Last) return map;
    return nullptr;
}

uint16_t HostWord(const FetchRegion* region, uint32_t address) {
    uint16_t word;
    std::memcpy(&word, reinterpret_cast<const void*>(region->HostOffset + address), 2);
    return word;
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
    // Charge calls made inside the script are added here, after it returns, so CpuCycleTotal also
    // counts Used while Running is set.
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

uint32_t CpuCycleTotal() {
    return S().Context.CycleTotal + (S().Running ? S().Used : 0);
}

// Example: CycleTotal 100 with a run that has charged 40 returns 140, then zeroes both, so the
// same cycles are never counted again.
uint32_t CpuTakeCycleTotal() {
    const uint32_t total = CpuCycleTotal();
    S().Context.CycleTotal = 0;
    S().Used = 0;
    return total;
}

uint32_t CpuQueryCycles(int32_t take) {
    return take ? CpuTakeCycleTotal() : CpuCycleTotal();
}

void CpuEndSlice() {
    // Ignored outside a run; CpuRun clears the flag at its start.
    if (S().Running) S().EndSlice = true;
}

uint32_t CpuGetPc() {
    return S().Context.Pc;
}

int32_t CpuPeekWord(uint32_t address) {
    address &= 0xFFFFFF;
    const FetchRegion* region = FindFetch(S().Context.SupervisorMaps.Fetch, address);
    return region ? HostWord(region, address) : -1;
}

int32_t CpuReset() {
    State& s = S();
    ++s.Calls.ResetCalls;
    CpuContext& c = s.Context;
    // Returns 1 during a run or without a fetch map, leaving the registers untouched.
    if (s.Running || !c.SupervisorMaps.Fetch) return 1;
    for (uint32_t& d : c.D) d = 0;
    for (uint32_t& a : c.A) a = 0;
    c.OtherSp = 0;
    c.Sr = 0x2700;
    c.CurrentMaps = c.SupervisorMaps;
    // An odd PC stays if region 0 is unmapped, so a failed reset never leaves an even PC.
    c.Pc = 1;
    c.InterruptState[0] = 1;
    const FetchRegion* region = FindFetch(c.SupervisorMaps.Fetch, 0);
    if (!region) return 1;
    // Stack pointer from the long at 0 and PC from the long at 4, each read as the high word then
    // the low word; an odd PC returns -1.
    c.A[7] = uint32_t(HostWord(region, 0)) << 16 | HostWord(region, 2);
    c.Pc = uint32_t(HostWord(region, 4)) << 16 | HostWord(region, 6);
    c.InterruptState[0] = c.Pc & 1;
    return c.Pc & 1 ? -1 : 0;
}

// Every request gets 2, and CpuTakeInterrupts does nothing.
int32_t CpuRequestInterrupt(int32_t, int32_t) {
    return 2;
}
void CpuTakeInterrupts() {}
