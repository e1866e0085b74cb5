// LEA, JMP, JSR, RTS, RTR and RTE.
#include "ea_define.h"
#include "families.h"

namespace {

// Cost of the control modes: LEA's, and JMP's with JSR 8 more.
template <EaMode M>
constexpr int LeaCycles = M == EaInd                                      ? 4
                          : M == EaIndex || M == EaAbsL || M == EaPcIndex ? 12
                                                                          : 8;
template <EaMode M>
constexpr int JmpCycles = M == EaInd                       ? 8
                          : M == EaAbsL                    ? 12
                          : M == EaIndex || M == EaPcIndex ? 14
                                                           : 10;

template <uint32_t Reg, EaMode M, uint32_t R>
void Lea(uint32_t opcode) {
    RunContext().A[Reg] = EaAddress<M, 4>(EaRegister<R>(opcode));
    CpuComplete(LeaCycles<M>);
}

template <EaMode M>
void Jmp(uint32_t opcode) {
    CpuJump(EaAddress<M, 4>(opcode & 7));
    CpuComplete(JmpCycles<M>);
}

// The return address is pushed after the jump, also when the target cannot be fetched.
template <EaMode M, uint32_t R>
void Jsr(uint32_t opcode) {
    const uint32_t target = EaAddress<M, 4>(EaRegister<R>(opcode));
    const uint32_t ret = CpuPositionPc();
    CpuJump(target);
    uint32_t& sp = RunContext().A[7];
    CpuWriteLong(sp - 4, ret);
    sp -= 4;
    CpuComplete(JmpCycles<M> + 8);
}

CPU_INLINE uint32_t PopLong() {
    uint32_t& sp = RunContext().A[7];
    const uint32_t v = CpuReadLong(sp);
    sp += 4;
    return v;
}

CPU_INLINE uint32_t PopWord() {
    uint32_t& sp = RunContext().A[7];
    const uint32_t v = CpuReadWord(sp);
    sp += 2;
    return v;
}

void Rts(uint32_t) {
    CpuJump(PopLong());
    CpuComplete(16);
}

void Rtr(uint32_t) {
    CpuUnpackCcr(PopWord());
    CpuJump(PopLong());
    CpuComplete(20);
}

// Both frame reads go through the supervisor maps; the popped SR takes effect after them, and
// the new PC is looked up in the maps of the mode returned to.
void Rte(uint32_t opcode) {
    if (!CpuSupervisor()) {
        CpuPrivilegeViolation(opcode);
        return;
    }
    const uint32_t sr = PopWord();
    const uint32_t pc = PopLong();
    CpuLoadSr(sr);
    CpuJump(pc);
    CpuCharge(20);
    CpuResumeAfterSrChange();
}

} // namespace

void RegisterJumps() {
    StaticFor<8>([]<int R>() {
        DefineEaRegisters<EaIsControl, EaIsAny>(0x41C0 | uint32_t(R) << 9,
                                                []<EaMode M, uint32_t Ea>() { return &Lea<uint32_t(R), M, Ea>; });
    });
    DefineEaRegisters<EaIsControl, EaIsAny>(0x4E80, []<EaMode M, uint32_t Ea>() { return &Jsr<M, Ea>; });
    DefineEaModes<EaIsControl>(0x4EC0, []<EaMode M>() { return &Jmp<M>; });
    OpcodeDefine(0x4E73, &Rte);
    OpcodeDefine(0x4E75, &Rts);
    OpcodeDefine(0x4E77, &Rtr);
}
