// Exception processing: the common entry, illegal and privileged instructions, interrupts,
// reset and the stopped and halted states.
#include "core.h"
#include "exceptions_internal.h"
#include "regions.h"

namespace {

// Exchanges A7 with OtherSp; it is called on every switch between supervisor and user mode, so
// that A7 is always the active mode's stack pointer.
void SwapStacks() {
    CpuContext& c = ActiveCpuContext();
    const uint32_t sp = c.A[7];
    c.A[7] = c.OtherSp;
    c.OtherSp = sp;
}

bool RunInProgress() {
    return CpuState.RunFlags & RunFlagRunning;
}

} // namespace

uint32_t CpuRaiseException(uint32_t vector) {
    CpuContext& c = ActiveCpuContext();
    CpuRunState& s = CpuState;
    c.InterruptState[0] &= 0xFE;
    // The vector is read before any switch to supervisor maps. The new PC is returned rather than
    // jumped to, so each caller decides when to jump.
    const uint32_t newPc = CpuReadLong(vector * 4);
    const uint32_t stackedPc = CpuPositionPc();
    // The flags live outside Sr while code runs, so the stacked SR is the high byte of Sr with the
    // packed condition codes.
    const uint16_t stackedSr = uint16_t((c.Sr & 0xFF00) | CpuPackCcr());
    if (!(c.Sr & 0x2000)) {
        SwapStacks();
        CpuSetCurrentMaps(c.SupervisorMaps);
        c.Sr |= 0x2000;
    }
    // Clears the trace bit and keeps S and the interrupt mask; for example 0xA704 becomes 0x2704.
    c.Sr &= 0x27FF;
    s.TracePending = 0;
    CpuWriteLong(c.A[7] - 4, stackedPc);
    CpuWriteWord(c.A[7] - 6, stackedSr);
    c.A[7] -= 6;
    return newPc;
}

void CpuTakeException(uint32_t vector, int32_t cycles) {
    const uint32_t pc = CpuRaiseException(vector);
    CpuJump(pc);
    CpuCharge(cycles);
}

void CpuIllegalInstruction(uint32_t) {
    // Steps the position back one word so that the stacked PC is the opcode word's own address.
    CpuPosition -= 2;
    CpuTakeException(4, 34);
}

void CpuLineA(uint32_t) {
    CpuPosition -= 2;
    CpuTakeException(10, 34);
}

void CpuLineF(uint32_t) {
    CpuPosition -= 2;
    CpuTakeException(11, 34);
}

void CpuPrivilegeViolation(uint32_t) {
    CpuPosition -= 2;
    CpuTakeException(8, 34);
}

void CpuCallResetCallback() {
    CpuParkedRun parked;
    ActiveCpuContext().ResetCallback();
}

void CpuLoadSr(uint32_t value) {
    CpuContext& c = ActiveCpuContext();
    // Keeps only trace, supervisor, the interrupt mask and the five condition codes; 0xFFFF
    // becomes 0xA71F.
    value &= 0xA71F;
    const bool wasSupervisor = c.Sr & 0x2000, supervisor = value & 0x2000;
    if (wasSupervisor && !supervisor) {
        SwapStacks();
        CpuSetCurrentMaps(c.UserMaps);
    } else if (!wasSupervisor && supervisor) {
        SwapStacks();
        CpuSetCurrentMaps(c.SupervisorMaps);
    }
    c.Sr = uint16_t(value);
    CpuUnpackCcr(value);
}

uint32_t CpuAcknowledgeInterrupt() {
    CpuContext& c = ActiveCpuContext();
    const uint8_t pending = c.InterruptState[0];
    const uint32_t mask = (c.Sr >> 8) & 7;
    // Scans from the highest level down. Level 7 is taken regardless of the mask. The first
    // pending level at or below the mask ends the scan, because every lower level fails too.
    for (uint32_t level = 7; level >= 1; --level) {
        if (!(pending & (1u << level))) continue;
        if (level != 7 && level <= mask) return CpuPositionPc(); // nothing qualifies
        c.InterruptState[0] &= uint8_t(~(1u << level));
        const uint32_t pc = CpuRaiseException(c.InterruptState[level]);
        c.Sr = uint16_t((c.Sr & ~0x0700) | (level << 8));
        CpuCharge(44);
        return pc;
    }
    return CpuPositionPc();
}

int32_t CpuRequestInterrupt(int32_t level, int32_t vector) {
    // Returns 2 for a bad level or vector and 1 when the level is already pending. A vector of -2
    // becomes 24, and -1 becomes 24 plus the level.
    if (level < 1 || level > 7 || vector < -2 || vector > 255) return 2;
    CpuContext& c = ThreadCore().Context;
    if (c.InterruptState[0] & (1u << level)) return 1;
    if (vector == -2)
        vector = 24;
    else if (vector == -1)
        vector = 24 + level;
    // Clearing bit 0 ends a stopped state.
    c.InterruptState[0] = uint8_t((c.InterruptState[0] | (1u << level)) & 0xFE);
    c.InterruptState[level] = uint8_t(vector);
    if (RunInProgress()) {
        CpuState.Borrowed += int32_t(CpuState.ParkedCyclesLeft + CpuState.HeldBack);
        CpuState.ParkedCyclesLeft = 0;
        CpuState.HeldBack = 0;
    }
    return 0;
}

void CpuTakeInterruptsInside() {
    if (RunInProgress()) return;
    CpuContext& c = ThreadCore().Context;
    CpuRunState& s = CpuState;
    const uint8_t pending = c.InterruptState[0] & 0xFE;
    const uint32_t mask = (c.Sr >> 8) & 7;
    // With mask 3, 0xFE << 3 masked by 0xFE leaves 0xF0, so only levels 4 to 7 qualify.
    if (!(pending & 0x80) && !(pending & (0xFEu << mask) & 0xFE)) return;
    CpuUnpackCcr(c.Sr);
    CpuSetCurrentMaps(c.CurrentMaps);
    // Outside a run the position is the PC itself.
    s.HostOffset = 0;
    s.PcHigh = 0;
    CpuPosition = c.Pc;
    CpuCyclesLeft = 0;
    const uint32_t pc = CpuAcknowledgeInterrupt();
    // The cycle count starts at zero and charges subtract from it, so its negation is the cycles
    // spent, here 44.
    c.CycleTotal += uint32_t(-CpuCyclesLeft);
    CpuCyclesLeft = 0;
    c.Pc = pc;
    c.Sr = uint16_t((c.Sr & 0xFF00) | CpuPackCcr());
}

int32_t CpuReset() {
    if (RunInProgress() || !ThreadCore().Context.SupervisorMaps.Fetch) return 1;
    CpuState.RunFlags = 0;
    return ResetContext(ActiveCpuContext());
}
