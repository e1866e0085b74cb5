// Line 0 with bit 8 clear, outside 0x0800-0x08FF: ORI, ANDI, SUBI, ADDI, EORI and CMPI with an
// immediate source, in byte, word and long size, and ORI, ANDI and EORI to CCR and to SR.
#include "ea.h"
#include "families.h"

namespace {

// The operation is bits 11-9 of the opcode word; 4 is the static bit block, 7 is unused.
enum ImmediateOp : int { ImmOr = 0, ImmAnd = 1, ImmSub = 2, ImmAdd = 3, ImmEor = 5, ImmCmp = 6 };

template <ImmediateOp Op, int S>
CPU_INLINE uint32_t Combine(uint32_t immediate, uint32_t destination) {
    if constexpr (Op == ImmAdd)
        return AluAdd<S>(immediate, destination);
    else if constexpr (Op == ImmSub)
        return AluSub<S>(immediate, destination);
    else {
        const uint32_t r = Op == ImmOr    ? destination | immediate
                           : Op == ImmAnd ? destination & immediate
                                          : destination ^ immediate;
        SetFlagsLogic<S>(r);
        return r;
    }
}

// Register destinations cost 8 (byte, word) or 16 (long; 14 for ANDI and CMPI); memory ones a
// base of 12 (CMPI 8) or 20 (CMPI 12) plus the effective-address time.
template <ImmediateOp Op, EaMode M, int S>
constexpr int
    ImmediateCycles = M == EaDn
                          ? (S == 4 ? (Op == ImmAnd || Op == ImmCmp ? 14 : 16) : 8)
                          : (S == 4 ? (Op == ImmCmp ? 12 : 20) : (Op == ImmCmp ? 8 : 12)) + EaTime<M, S>;

template <ImmediateOp Op, EaMode M, int S, uint32_t R>
void Immediate(uint32_t opcode) {
    const uint32_t immediate = FetchImmediate<S>();
    if constexpr (Op == ImmCmp) {
        AluCompare<S>(immediate, EaRead<M, S>(EaRegister<R>(opcode)));
    } else {
        const EaModify<M, S> operand(EaRegister<R>(opcode));
        operand.Write(Combine<Op, S>(immediate, operand.Read()));
    }
    CpuComplete(ImmediateCycles<Op, M, S>);
}

template <ImmediateOp Op>
CPU_INLINE uint32_t CombineStatus(uint32_t value, uint32_t immediate) {
    return Op == ImmOr ? value | immediate : Op == ImmAnd ? value & immediate : value ^ immediate;
}

// The high byte of the immediate word is ignored; bits 7-5 of the result are dropped.
template <ImmediateOp Op>
void ImmediateToCcr(uint32_t) {
    const uint32_t immediate = CpuFetchWord() & 0xFF;
    CpuUnpackCcr(CombineStatus<Op>(CpuPackCcr(), immediate));
    CpuComplete(20);
}

template <ImmediateOp Op>
void ImmediateToSr(uint32_t opcode) {
    if (!CpuSupervisor()) {
        CpuPrivilegeViolation(opcode);
        return;
    }
    const uint32_t immediate = CpuFetchWord();
    CpuLoadSr(CombineStatus<Op>(CpuGetSr(), immediate));
    CpuCharge(20);
    CpuResumeAfterSrChange();
}

template <ImmediateOp Op>
void DefineImmediate() {
    StaticFor<3>([]<int SizeField>() {
        const uint32_t base = uint32_t(Op) << 9 | uint32_t(SizeField) << 6;
        ForEachEaMode([base]<EaMode M>() {
            if constexpr (EaIsDataAlterable(M))
                ForEachEaRegister<M, M == EaDn>(base, []<uint32_t R>(uint32_t word) {
                    OpcodeDefine(word, &Immediate<Op, M, 1 << SizeField, R>);
                });
        });
    });
    // The immediate-destination words of the logic operations name CCR (byte) and SR (word).
    if constexpr (Op == ImmOr || Op == ImmAnd || Op == ImmEor) {
        OpcodeDefine(uint32_t(Op) << 9 | EaField(EaImm), &ImmediateToCcr<Op>);
        OpcodeDefine(uint32_t(Op) << 9 | 0x40 | EaField(EaImm), &ImmediateToSr<Op>);
    }
}

} // namespace

void RegisterImmediate() {
    DefineImmediate<ImmOr>();
    DefineImmediate<ImmAnd>();
    DefineImmediate<ImmSub>();
    DefineImmediate<ImmAdd>();
    DefineImmediate<ImmEor>();
    DefineImmediate<ImmCmp>();
}
