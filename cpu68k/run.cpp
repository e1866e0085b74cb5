// The run loop: dispatch until the budget is spent, and the host operations around it.
#include "core.h"

#include "exceptions_internal.h"
#include "regions.h"

#include <algorithm>
#include <memory>

CPU_THREAD_STATE CpuCore* CpuThreadCore = nullptr;
CPU_THREAD_STATE CpuRunState CpuState{};
#if !CPU_RUN_REGISTERS
CPU_THREAD_STATE uintptr_t CpuPosition = 0;
CPU_THREAD_STATE int64_t CpuCyclesLeft = 0;
#endif

namespace {

// Owns the thread's core, which goes with the thread.
struct ThreadCoreOwner {
    std::unique_ptr<CpuCore> Core;
    ~ThreadCoreOwner() { CpuThreadCore = nullptr; }
};
thread_local ThreadCoreOwner OwnedCore;

// Stands in for region memory after a fetch failure: empty, so no word is ever read from it.
alignas(8) uint8_t NoRegion[8];

// Thrown to leave a run from inside an instruction.
struct RunEnd {
    uint32_t result;
};

// Keeps the cycles left to what straight-line code may run from the position: the position plus
// 4 x the cycles left stays within StraightLimit with half the room to spare, so that branches
// forward within that need no look (CpuHoldBack); the rest is held back for the run loop.
void HoldBackCycles() {
    CpuRunState& s = CpuState;
    if (CpuCyclesLeft <= 0) return;
    const intptr_t room = s.StraightLimit - intptr_t(CpuPosition);
    const int64_t allowed = room > 0 ? room / 8 : 0;
    if (CpuCyclesLeft > allowed) {
        s.HeldBack += CpuCyclesLeft - allowed;
        CpuCyclesLeft = allowed;
    }
}

void MarkFetchFailure(uint32_t pc) {
    CpuRunState& s = CpuState;
    s.RegionFirst = 0xFFFFFFFF;
    s.RegionSize = 0;
    s.RunFlags |= RunFlagFetchFailed;
    CpuReleaseHeldBack();
    CpuCyclesLeft -= s.Requested;
    s.Requested = 0;
    // The position keeps the failed address readable as the PC, with nothing to fetch.
    s.RegionStart = reinterpret_cast<uintptr_t>(NoRegion);
    s.FetchLimit = s.RegionStart - 2;
    s.StraightLimit = intptr_t(s.FetchLimit) + 4;
    s.PcHigh = pc & 0xFF000000;
    s.HostOffset = reinterpret_cast<uintptr_t>(NoRegion) - (pc & 0xFFFFFF);
    CpuPosition = reinterpret_cast<uintptr_t>(NoRegion);
}

bool LookupFetch(uint32_t pc) {
    CpuRunState& s = CpuState;
    const uint32_t a = pc & 0xFFFFFF;
    const FetchRegion* f = FindRegion(RunContext().CurrentMaps.Fetch, a);
    if (!f) {
        MarkFetchFailure(pc);
        return false;
    }
    s.HostOffset = f->HostOffset;
    s.PcHigh = pc & 0xFF000000;
    s.RegionFirst = f->First | s.PcHigh;
    s.RegionSize = std::min(f->Last, 0xFFFFFFu) - f->First + 1;
    s.RegionStart = f->HostOffset + f->First;
    s.FetchLimit = s.RegionStart + RegionExtent(f->First, f->Last) - 2;
    s.StraightLimit = intptr_t(s.FetchLimit) + 4;
    CpuPosition = f->HostOffset + a;
    s.RunFlags &= ~RunFlagFetchFailed;
    HoldBackCycles();
    return true;
}

uint32_t EndRun(uint32_t result) {
    CpuRunState& s = CpuState;
    CpuContext& c = RunContext();
    c.Sr = uint16_t((c.Sr & 0xFF00) | CpuPackCcr());
    c.Pc = CpuPositionPc();
    CpuReleaseHeldBack();
    CpuCyclesLeft += s.Borrowed;
    c.CycleTotal += uint32_t(s.Requested - CpuCyclesLeft);
    s.RunFlags = 0;
    s.Requested = 0;
    s.Borrowed = 0;
    s.ParkedCyclesLeft = 0;
    s.SrChanged = 0;
    return result;
}

// Interrupt check: takes the highest pending level that qualifies. False when its handler
// cannot be fetched.
bool CheckInterrupts() {
    const uint8_t pending = RunContext().InterruptState[0] & 0xFE;
    if (!pending) return true;
    const uint32_t mask = (RunContext().Sr >> 8) & 7;
    if (!(pending & 0x80) && !(pending & (0xFEu << mask) & 0xFE)) return true;
    const uint32_t pc = CpuAcknowledgeInterrupt();
    return LookupFetch(pc);
}

void CheckTrace() {
    CpuRunState& s = CpuState;
    s.TracePending = (RunContext().Sr & 0x8000) ? 1 : 0;
    if (s.TracePending) {
        CpuReleaseHeldBack();
        s.Borrowed += CpuCyclesLeft;
        CpuCyclesLeft = 0;
    }
}

// Whether the instruction position has left the region's memory (by sequential execution or a
// branch), so that the next opcode word must be looked up.
CPU_INLINE bool CpuOutsideRegion() {
    return CpuPosition > CpuState.FetchLimit || CpuPosition < CpuState.RegionStart;
}

CPU_INLINE void Dispatch() {
    if (CPU_UNLIKELY(CpuOutsideRegion())) {
        if (!CpuFetchBeyondRegion()) return;
    } else {
        HoldBackCycles();
    }
    uint16_t op;
    std::memcpy(&op, reinterpret_cast<const void*>(CpuPosition), 2);
    CpuPosition += 2;
#if CPU_RUN_REGISTERS
    CpuRunCore->Table[op](op);
#else
    OpcodeHandlerTable[op](op);
#endif
}

// Dispatches until the run ends; returns its result.
uint32_t Loop() {
    CpuRunState& s = CpuState;
    for (;;) {
        do {
            Dispatch();
        } while (CpuCyclesLeft > 0);
        if (s.HeldBack) {
            // Straight-line code stopped near the region's end with budget left: look again.
            CpuReleaseHeldBack();
            if (CpuCyclesLeft > 0) continue;
        }

        if (s.SrChanged) {
            // The handler set the rest of the budget aside: take it back and look at the new SR.
            s.SrChanged = 0;
            CpuCyclesLeft += s.Borrowed;
            s.Borrowed = 0;
            if (!CheckInterrupts()) return CpuRunFetchFailed;
            CheckTrace();
            continue; // one instruction is dispatched whatever the cycles left
        }

        // Sequential execution that ran off the region's end, or a branch out of it, is a jump to that
        // address.
        if (!(s.RunFlags & RunFlagFetchFailed) && CpuOutsideRegion()) LookupFetch(CpuPositionPc());
        if (s.TracePending) {
            uint32_t pc = CpuRaiseException(9);
            CpuJump(pc);
            CpuCharge(34);
        }
        if (!CheckInterrupts()) return CpuRunFetchFailed;
        CpuCyclesLeft += s.Borrowed;
        s.Borrowed = 0;
        if (CpuCyclesLeft <= 0 || (RunContext().InterruptState[0] & 1)) return CpuRunNormal;
    }
}

} // namespace

bool CpuFetchBeyondRegion() {
    if (CpuState.RunFlags & RunFlagFetchFailed) return false;
    const uint32_t pc = CpuPositionPc();
    if (!LookupFetch(pc)) return false;
    if (CpuPosition <= CpuState.FetchLimit) return true;
    // The word straddles the end of the region's memory: nothing holds all of it.
    MarkFetchFailure(pc);
    return false;
}

#if CPU_KEEPS_REGISTERS
bool CpuKeepFetchBeyondRegion() {
    return CpuFetchBeyondRegion();
}
#endif

void CpuAbortFetch() {
    throw RunEnd{CpuRunNormal};
}

void CpuStopAtReset() {
    CpuPosition -= 2;
    throw RunEnd{CpuPositionPc() & 0xFFFFFF};
}

void CpuRebasePc(uint32_t pc) {
    LookupFetch(pc);
}

void CpuResumeAfterSrChange() {
    CpuRunState& s = CpuState;
    CpuReleaseHeldBack();
    if (CpuCyclesLeft > 0) {
        s.Borrowed += CpuCyclesLeft;
        CpuCyclesLeft = 0;
        s.SrChanged = 1;
    }
}

void CpuEnterStopped() {
    RunContext().InterruptState[0] |= 1;
    CpuReleaseHeldBack();
    if (CpuCyclesLeft > 0) CpuCyclesLeft = 0;
}

uint32_t CpuRunInside(int32_t budget) {
    CpuCore& core = ThreadCore();
    CpuContext& c = core.Context;
    CpuRunState& s = CpuState;
    if (c.InterruptState[0] & 1) {
        if (c.Pc & 1) return CpuRunHalted;
        c.CycleTotal += uint32_t(budget);
        return CpuRunNormal;
    }
    s.Requested = budget;
#if CPU_RUN_REGISTERS
    CpuRunCore = &core;
#endif
    CpuCyclesLeft = budget;
    s.Borrowed = 0;
    s.HeldBack = 0;
    s.SrChanged = 0;
    s.TracePending = 0;
    CpuUnpackCcr(c.Sr);
    s.RunFlags = RunFlagRunning;
    CpuSetCurrentMaps(c.CurrentMaps);
    if (!LookupFetch(c.Pc)) return EndRun(CpuRunFetchFailed);
    try {
        if (!CheckInterrupts()) return EndRun(CpuRunFetchFailed);
        CheckTrace();
        return EndRun(Loop());
    } catch (const RunEnd& end) {
        return EndRun(end.result);
    }
}

CpuCore& CpuMakeThreadCore() {
    CpuBuildTable(); // the table every core copies
    std::unique_ptr<CpuCore> core(new CpuCore);
    core->Context = CpuContext{};
    std::memcpy(core->Table, OpcodeHandlerTable, sizeof core->Table);
    OwnedCore.Core = std::move(core);
    CpuThreadCore = OwnedCore.Core.get();
    return *CpuThreadCore;
}

size_t CpuContextSize() {
    return sizeof(CpuContext);
}

int CpuGetContext(CpuContext* destination) {
    *destination = ThreadCore().Context;
    return 0;
}

int CpuSetContext(const CpuContext* source) {
    ThreadCore().Context = *source;
    return 0;
}

uint32_t CpuCycleTotal() {
    const CpuRunState& s = CpuState;
    const CpuContext& c = ThreadCore().Context;
    if (!(s.RunFlags & RunFlagRunning)) return c.CycleTotal;
    return c.CycleTotal + uint32_t(s.Requested - s.ParkedCyclesLeft - s.Borrowed - s.HeldBack);
}

uint32_t CpuTakeCycleTotal() {
    CpuRunState& s = CpuState;
    const uint32_t total = CpuCycleTotal();
    ActiveCpuContext().CycleTotal = 0;
    if (s.RunFlags & RunFlagRunning) s.Requested = int32_t(s.ParkedCyclesLeft + s.Borrowed + s.HeldBack);
    return total;
}

uint32_t CpuQueryCycles(int32_t take) {
    return take ? CpuTakeCycleTotal() : CpuCycleTotal();
}

void CpuEndSlice() {
    CpuRunState& s = CpuState;
    if (!(s.RunFlags & RunFlagRunning)) return;
    s.ParkedCyclesLeft += s.HeldBack - s.Requested;
    s.HeldBack = 0;
    s.Requested = 0;
}

uint32_t CpuGetPc() {
    const CpuRunState& s = CpuState;
    if (s.RunFlags & RunFlagRunning) return uint32_t(s.ParkedPosition - s.HostOffset) + s.PcHigh;
    return ThreadCore().Context.Pc;
}
