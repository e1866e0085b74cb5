// Line 4 single-operand instructions: NEGX, CLR, NEG, NOT, TST, TAS, NBCD, EXT and SWAP.
#include "ea_define.h"
#include "families.h"

namespace {

// Negx and Neg both go through AluSub, which also sets the flags; Not sets them itself.
enum class Unary { Negx, Neg, Not };

// Cost of a read-modify-write on one operand: 4 (6 for a long) on a register, 8 (12) plus the
// effective-address time in memory.
template <EaMode M, int S>
constexpr int ModifyCycles = M == EaDn ? (S == 4 ? 6 : 4) : (S == 4 ? 12 : 8) + EaTime<M, S>;

template <Unary Op, int S, EaMode M, uint32_t R>
void UnaryOp(uint32_t opcode) {
    const EaModify<M, S> operand(EaRegister<R>(opcode));
    const uint32_t v = operand.Read();
    uint32_t r;
    // AluSub(v, 0) computes 0 - v, the same argument order as SUBQ's AluSub(quick, v).
    if constexpr (Op == Unary::Negx)
        r = AluSub<S, true>(v, 0);
    else if constexpr (Op == Unary::Neg)
        r = AluSub<S>(v, 0);
    else {
        // The mask keeps the complement within S bytes, so byte 0x0F becomes 0xF0 rather than
        // 0xFFFFFFF0.
        r = ~v & SizeMask<S>;
        SetFlagsLogic<S>(r);
    }
    operand.Write(r);
    CpuComplete(ModifyCycles<M, S>);
}

// CLR only writes. A byte or word in memory costs 6 plus the effective-address time, a long
// register 8.
template <int S, EaMode M, uint32_t R>
void Clear(uint32_t opcode) {
    EaWrite<M, S>(EaRegister<R>(opcode), 0);
    // Setting Flags to FlagZ alone clears N and C. V is a separate field and is cleared next,
    // while X is left as it was.
    CpuState.Flags = FlagZ;
    CpuState.VFlag = 0;
    CpuComplete(M == EaDn ? (S == 4 ? 8 : 4) : (S == 4 ? 12 : 6) + EaTime<M, S>);
}

template <int S, EaMode M, uint32_t R>
void Test(uint32_t opcode) {
    SetFlagsLogic<S>(EaRead<M, S>(EaRegister<R>(opcode)));
    CpuComplete(4 + EaTime<M, S>);
}

template <EaMode M>
void TestAndSet(uint32_t opcode) {
    const EaModify<M, 1> operand(opcode & 7);
    const uint32_t v = operand.Read();
    SetFlagsLogic<1>(v);
    // The flags come from the value before bit 7 is set, so 0x00 sets Z and is stored as 0x80.
    operand.Write(v | 0x80);
    CpuComplete(M == EaDn ? 4 : 14 + EaTime<M, 1>);
}

template <EaMode M>
void NegateDecimal(uint32_t opcode) {
    const EaModify<M, 1> operand(opcode & 7);
    // Decimal negation: 0 - operand, with the same argument order as AluSub.
    operand.Write(AluSubDecimal(operand.Read(), 0));
    CpuComplete(M == EaDn ? 6 : 8 + EaTime<M, 1>);
}

template <uint32_t R>
void Swap(uint32_t) {
    uint32_t& d = RunContext().D[R];
    // Rotating by 16 exchanges the halves, so 0x12345678 becomes 0x56781234; the flags come from
    // the whole long.
    d = (d << 16) | (d >> 16);
    SetFlagsLogic<4>(d);
    CpuComplete(4);
}

// EXT.W (S = 2) and EXT.L (S = 4): the next smaller size sign-extended into size S.
template <int S, uint32_t R>
void Extend(uint32_t) {
    constexpr uint32_t reg = R;
    // EXT.W with low byte 0x80 yields the word 0xFF80, which sets N.
    const uint32_t v = SignExtend<S / 2>(RunContext().D[reg]);
    SetDataRegister<S>(reg, v);
    SetFlagsLogic<S>(v);
    CpuComplete(4);
}

// Bits 7-6 of the opcode word: 00 for byte, 01 for word, 10 for long.
constexpr uint32_t SizeField(int s) {
    return s == 1 ? 0u : s == 2 ? 0x40u : 0x80u;
}

template <int S>
void DefineSized() {
    const uint32_t size = SizeField(S);
    // The base words are 0x4000 NEGX, 0x4200 CLR, 0x4400 NEG, 0x4600 NOT and 0x4A00 TST, each with
    // the size field OR'd in.
    DefineEaRegisters<EaIsDataAlterable, EaIsRegisterDirect>(
        0x4000 | size, []<EaMode M, uint32_t R>() { return &UnaryOp<Unary::Negx, S, M, R>; });
    DefineEaRegisters<EaIsDataAlterable, EaIsRegisterDirect>(
        0x4200 | size, []<EaMode M, uint32_t R>() { return &Clear<S, M, R>; });
    DefineEaRegisters<EaIsDataAlterable, EaIsRegisterDirect>(
        0x4400 | size, []<EaMode M, uint32_t R>() { return &UnaryOp<Unary::Neg, S, M, R>; });
    DefineEaRegisters<EaIsDataAlterable, EaIsRegisterDirect>(
        0x4600 | size, []<EaMode M, uint32_t R>() { return &UnaryOp<Unary::Not, S, M, R>; });
    DefineEaRegisters<EaIsDataAlterable, EaIsRegisterDirect>(0x4A00 | size,
                                                    []<EaMode M, uint32_t R>() { return &Test<S, M, R>; });
}

} // namespace

void RegisterSingleOperand() {
    DefineSized<1>();
    DefineSized<2>();
    DefineSized<4>();
    // NBCD and TAS are byte-only; they sit at size fields 00 of 0x4800 and 11 of 0x4A00.
    DefineEaModes<EaIsDataAlterable>(0x4800, []<EaMode M>() { return &NegateDecimal<M>; });
    DefineEaModes<EaIsDataAlterable>(0x4AC0, []<EaMode M>() { return &TestAndSet<M>; });
    // The register number goes in bits 2-0 of 0x4840 SWAP, 0x4880 EXT.W and 0x48C0 EXT.L.
    StaticFor<8>([]<int R>() {
        OpcodeDefine(0x4840 | R, &Swap<uint32_t(R)>);
        OpcodeDefine(0x4880 | R, &Extend<2, uint32_t(R)>);
        OpcodeDefine(0x48C0 | R, &Extend<4, uint32_t(R)>);
    });
}
