// Line 5: ADDQ, SUBQ, Scc and DBcc.
#include "ea_define.h"
#include "families.h"

namespace {

// ADDQ and SUBQ to a data register or memory; quick data 0 stands for 8.
template <bool Subtract, uint32_t Data, int S, EaMode M, uint32_t R>
void AddSubQuick(uint32_t opcode) {
    constexpr uint32_t quick = Data == 0 ? 8 : Data;
    const EaModify<M, S> operand(EaRegister<R>(opcode));
    const uint32_t v = operand.Read();
    operand.Write(Subtract ? AluSub<S>(quick, v) : AluAdd<S>(quick, v));
    CpuComplete(M == EaDn ? (S == 4 ? 8 : 4) : (S == 4 ? 12 : 8) + EaTime<M, S>);
}

// To an address register the whole register changes, whatever the size S, and no flag does.
template <bool Subtract, uint32_t Data, int S, uint32_t R>
void AddSubQuickAddress(uint32_t) {
    constexpr uint32_t quick = Data == 0 ? 8 : Data;
    uint32_t& a = RunContext().A[R];
    a = Subtract ? a - quick : a + quick;
    CpuComplete(8);
}

// The destination is written without being read.
template <uint32_t Cc, EaMode M>
void SetOnCondition(uint32_t opcode) {
    const bool condition = CpuCondition(Cc);
    if constexpr (M == EaDn) {
        SetDataRegister<1>(opcode & 7, condition ? 0xFF : 0);
        CpuComplete(4 + 2 * condition);
    } else {
        EaWrite<M, 1>(opcode & 7, condition ? 0xFF : 0);
        CpuComplete(8 + EaTime<M, 1>);
    }
}

template <uint32_t Cc, uint32_t R>
void DecrementAndBranch(uint32_t) {
    const uintptr_t base = CpuPosition; // the displacement word's address
    const int32_t displacement = int16_t(CpuFetchWord());
    if (CpuCondition(Cc)) {
        CpuComplete(12);
        return;
    }
    // The count is the low word of Dn; the register is stored whole (see SetDataRegister).
    const uint32_t count = RunContext().D[R] & 0xFFFF;
    SetDataRegister<2>(R, count - 1);
    if (count != 0) {
        CpuBranch(displacement, base);
        CpuComplete(10);
    } else {
        CpuComplete(14);
    }
}

constexpr bool QuickByteMode(EaMode m) {
    return EaIsDataAlterable(m);
}
constexpr bool QuickWideMode(EaMode m) {
    return EaIsAlterable(m) && m != EaAn;
}

template <bool Subtract, uint32_t Data>
void DefineQuick() {
    const uint32_t base = 0x5000 | Data << 9 | (Subtract ? 0x100 : 0);
    DefineEaRegisters<QuickByteMode, EaIsRegisterDirect>(
        base, []<EaMode M, uint32_t R>() { return &AddSubQuick<Subtract, Data, 1, M, R>; });
    DefineEaRegisters<QuickWideMode, EaIsRegisterDirect>(
        base | 0x40, []<EaMode M, uint32_t R>() { return &AddSubQuick<Subtract, Data, 2, M, R>; });
    DefineEaRegisters<QuickWideMode, EaIsRegisterDirect>(
        base | 0x80, []<EaMode M, uint32_t R>() { return &AddSubQuick<Subtract, Data, 4, M, R>; });
    StaticFor<8>([base]<int R>() {
        OpcodeDefine(base | 0x48 | R, &AddSubQuickAddress<Subtract, Data, 2, uint32_t(R)>);
        OpcodeDefine(base | 0x88 | R, &AddSubQuickAddress<Subtract, Data, 4, uint32_t(R)>);
    });
}

} // namespace

void RegisterQuick() {
    StaticFor<8>([]<int D>() {
        DefineQuick<false, uint32_t(D)>();
        DefineQuick<true, uint32_t(D)>();
    });
    StaticFor<16>([]<int Cc>() {
        const uint32_t base = 0x50C0 | uint32_t(Cc) << 8;
        DefineEaModes<EaIsDataAlterable>(base, []<EaMode M>() { return &SetOnCondition<uint32_t(Cc), M>; });
        StaticFor<8>([base]<int R>() {
            OpcodeDefine(base | 0x08 | R, &DecrementAndBranch<uint32_t(Cc), uint32_t(R)>);
        });
    });
}
