// CHK, TRAP, TRAPV, LINK, UNLK, MOVE to and from USP, RESET, NOP and STOP.
#include "ea_define.h"
#include "families.h"

namespace {

// Word bound check of Dn against the operand. Z, V and C always end clear; N tells which
// bound failed.
template <uint32_t Reg, EaMode M>
void Chk(uint32_t opcode) {
    const int32_t bound = int16_t(EaRead<M, 2>(opcode & 7));
    const int32_t value = int16_t(RunContext().D[Reg]);
    CpuState.VFlag = 0;
    if (value < 0) {
        CpuState.Flags = FlagN;
    } else {
        CpuState.Flags = 0;
        if (value <= bound) {
            CpuComplete(10 + EaTime<M, 2>);
            return;
        }
    }
    CpuTakeException(6, 40 + EaTime<M, 2>);
}

void Trap(uint32_t opcode) {
    CpuTakeException(32 + (opcode & 15), 34);
}

void Trapv(uint32_t) {
    if (CpuState.VFlag) {
        CpuTakeException(7, 38);
        return;
    }
    CpuComplete(4);
}

void Link(uint32_t opcode) {
    CpuContext& c = RunContext();
    const uint32_t reg = opcode & 7;
    const uint32_t saved = c.A[reg];
    c.A[7] -= 4;
    CpuWriteLong(c.A[7], saved);
    c.A[reg] = c.A[7];
    c.A[7] += uint32_t(int32_t(int16_t(CpuFetchWord())));
    CpuComplete(16);
}

void Unlink(uint32_t opcode) {
    CpuContext& c = RunContext();
    const uint32_t reg = opcode & 7;
    c.A[7] = c.A[reg];
    const uint32_t saved = CpuReadLong(c.A[7]);
    c.A[7] += 4;
    c.A[reg] = saved;
    CpuComplete(12);
}

// MOVE An,USP (ToUsp) and MOVE USP,An: in supervisor mode the user stack pointer is OtherSp.
template <bool ToUsp>
void MoveUsp(uint32_t opcode) {
    if (!CpuSupervisor()) {
        CpuPrivilegeViolation(opcode);
        return;
    }
    CpuContext& c = RunContext();
    if constexpr (ToUsp)
        c.OtherSp = c.A[opcode & 7];
    else
        c.A[opcode & 7] = c.OtherSp;
    CpuComplete(4);
}

void Reset(uint32_t opcode) {
    if (!CpuSupervisor()) {
        CpuPrivilegeViolation(opcode);
        return;
    }
    if (!RunContext().ResetCallback) CpuStopAtReset();
    CpuCallResetCallback();
    CpuComplete(132);
}

void Nop(uint32_t) {
    CpuComplete(4);
}

// The new SR may enter user mode; the instruction position is not looked up again, the next
// run does that in the maps then current. The stop gives up the rest of the budget.
void Stop(uint32_t opcode) {
    if (!CpuSupervisor()) {
        CpuPrivilegeViolation(opcode);
        return;
    }
    CpuLoadSr(CpuFetchWord());
    CpuCharge(4);
    CpuEnterStopped();
}

} // namespace

void RegisterControl() {
    StaticFor<8>([]<int R>() {
        DefineEaModes<EaIsData>(0x4180 | uint32_t(R) << 9, []<EaMode M>() { return &Chk<uint32_t(R), M>; });
    });
    for (uint32_t r = 0; r < 8; ++r) {
        OpcodeDefine(0x4E40 | r, &Trap);
        OpcodeDefine(0x4E48 | r, &Trap);
        OpcodeDefine(0x4E50 | r, &Link);
        OpcodeDefine(0x4E58 | r, &Unlink);
        OpcodeDefine(0x4E60 | r, &MoveUsp<true>);
        OpcodeDefine(0x4E68 | r, &MoveUsp<false>);
    }
    OpcodeDefine(0x4E70, &Reset);
    OpcodeDefine(0x4E71, &Nop);
    OpcodeDefine(0x4E72, &Stop);
    OpcodeDefine(0x4E76, &Trapv);
}
