// The shapes shared by the two-operand arithmetic and logic families of lines 8, 9, B, C and D:
// an operation into a data register, an operation into an address register, a
// read-modify-write of the effective-address operand, and the X-chained register and
// predecrement-memory pairs. Each line instantiates these with its operations and fills its
// part of the opcode table through the Define... helpers below.
#pragma once

#include "ea_define.h"

// --- Operations ---------------------------------------------------------------------------------
//
// An operation combines a source into a destination at size S, sets the condition codes and
// returns the result (masking is left to the store). Writes is false for the comparisons, whose
// result is dropped. LongSurcharge: the long form into a register takes 2 more cycles when no
// bus read is made for the source (Dn, An, #imm).

struct OrOp {
    static constexpr bool Writes = true, LongSurcharge = true;
    template <int S>
    static CPU_INLINE uint32_t Apply(uint32_t src, uint32_t dst) {
        const uint32_t r = dst | src;
        SetFlagsLogic<S>(r);
        return r;
    }
};

struct AndOp {
    static constexpr bool Writes = true, LongSurcharge = true;
    template <int S>
    static CPU_INLINE uint32_t Apply(uint32_t src, uint32_t dst) {
        const uint32_t r = dst & src;
        SetFlagsLogic<S>(r);
        return r;
    }
};

struct EorOp {
    static constexpr bool Writes = true, LongSurcharge = true;
    template <int S>
    static CPU_INLINE uint32_t Apply(uint32_t src, uint32_t dst) {
        const uint32_t r = dst ^ src;
        SetFlagsLogic<S>(r);
        return r;
    }
};

struct AddOp {
    static constexpr bool Writes = true, LongSurcharge = true;
    template <int S>
    static CPU_INLINE uint32_t Apply(uint32_t src, uint32_t dst) {
        return AluAdd<S>(src, dst);
    }
};

struct SubOp {
    static constexpr bool Writes = true, LongSurcharge = true;
    template <int S>
    static CPU_INLINE uint32_t Apply(uint32_t src, uint32_t dst) {
        return AluSub<S>(src, dst);
    }
};

struct CmpOp {
    static constexpr bool Writes = false, LongSurcharge = false;
    template <int S>
    static CPU_INLINE uint32_t Apply(uint32_t src, uint32_t dst) {
        AluCompare<S>(src, dst);
        return 0;
    }
};

// Address-register operations always work on 32 bits (a word source is sign-extended first).
// WordBase is the base time of the word form.
struct AddAddressOp {
    static constexpr bool Writes = true, LongSurcharge = true;
    static constexpr int WordBase = 8;
    static CPU_INLINE uint32_t Apply(uint32_t src, uint32_t dst) { return dst + src; }
};

struct SubAddressOp {
    static constexpr bool Writes = true, LongSurcharge = true;
    static constexpr int WordBase = 8;
    static CPU_INLINE uint32_t Apply(uint32_t src, uint32_t dst) { return dst - src; }
};

struct CmpAddressOp {
    static constexpr bool Writes = false, LongSurcharge = false;
    static constexpr int WordBase = 6;
    static CPU_INLINE uint32_t Apply(uint32_t src, uint32_t dst) {
        AluCompare<4>(src, dst);
        return 0;
    }
};

// X-chained operations, with the fixed times of their register and memory forms.
struct ExtendedTimes {
    template <int S>
    static constexpr int RegisterCycles = S == 4 ? 8 : 4;
    template <int S>
    static constexpr int MemoryCycles = S == 4 ? 30 : 18;
};

struct AddExtendedOp : ExtendedTimes {
    template <int S>
    static CPU_INLINE uint32_t Apply(uint32_t src, uint32_t dst) {
        return AluAdd<S, true>(src, dst);
    }
};

struct SubExtendedOp : ExtendedTimes {
    template <int S>
    static CPU_INLINE uint32_t Apply(uint32_t src, uint32_t dst) {
        return AluSub<S, true>(src, dst);
    }
};

struct DecimalTimes {
    template <int S>
    static constexpr int RegisterCycles = 6;
    template <int S>
    static constexpr int MemoryCycles = 18;
};

struct AddDecimalOp : DecimalTimes {
    template <int S>
    static CPU_INLINE uint32_t Apply(uint32_t src, uint32_t dst) {
        static_assert(S == 1, "decimal operations work on bytes");
        return AluAddDecimal(src, dst);
    }
};

struct SubDecimalOp : DecimalTimes {
    template <int S>
    static CPU_INLINE uint32_t Apply(uint32_t src, uint32_t dst) {
        static_assert(S == 1, "decimal operations work on bytes");
        return AluSubDecimal(src, dst);
    }
};

// --- Timing -------------------------------------------------------------------------------------

template <EaMode M>
constexpr bool EaNeedsNoRead = M == EaDn || M == EaAn || M == EaImm;

// <ea> op Rn -> Rn on longs: 6 + EA (+2 without a bus read).
template <typename Op, EaMode M>
constexpr int LongToRegisterCycles = 6 + EaTime<M, 4> + (Op::LongSurcharge && EaNeedsNoRead<M> ? 2 : 0);

// <ea> op Dn -> Dn: 4 + EA for bytes and words.
template <typename Op, EaMode M, int S>
constexpr int ToDataRegisterCycles = S == 4 ? LongToRegisterCycles<Op, M> : 4 + EaTime<M, S>;

// <ea> op An -> An.
template <typename Op, EaMode M, int S>
constexpr int ToAddressRegisterCycles = S == 4 ? LongToRegisterCycles<Op, M> : Op::WordBase + EaTime<M, 2>;

// Dn op <ea> -> <ea>: 8 + EA for bytes and words, 12 + EA for longs; a data register
// destination (EOR) takes 4 or 8.
template <EaMode M, int S>
constexpr int ToEaCycles = M == EaDn ? (S == 4 ? 8 : 4) : (S == 4 ? 12 : 8) + EaTime<M, S>;

// --- Handlers -----------------------------------------------------------------------------------

// Op <ea>,Dn: the source is complete (extension words, read, register step) before Dn is read.
template <typename Op, EaMode M, uint32_t R, int S, uint32_t Dn>
void ToDataRegister(uint32_t opcode) {
    const uint32_t src = EaRead<M, S>(EaRegister<R>(opcode));
    const uint32_t r = Op::template Apply<S>(src, RunContext().D[Dn] & SizeMask<S>);
    if constexpr (Op::Writes) SetDataRegister<S>(Dn, r);
    CpuComplete(ToDataRegisterCycles<Op, M, S>);
}

// Op <ea>,An on all 32 bits of An; a word source is sign-extended.
template <typename Op, EaMode M, uint32_t R, int S, uint32_t An>
void ToAddressRegister(uint32_t opcode) {
    const uint32_t src = SignExtend<S>(EaRead<M, S>(EaRegister<R>(opcode)));
    uint32_t& a = RunContext().A[An];
    const uint32_t r = Op::Apply(src, a);
    if constexpr (Op::Writes) a = r;
    CpuComplete(ToAddressRegisterCycles<Op, M, S>);
}

// Op Dn,<ea>: one read and one write of the operand at one address; Dn is read between them.
template <typename Op, EaMode M, uint32_t R, int S, uint32_t Dn>
void ToEa(uint32_t opcode) {
    const EaModify<M, S> ea(EaRegister<R>(opcode));
    const uint32_t dst = ea.Read();
    ea.Write(Op::template Apply<S>(RunContext().D[Dn] & SizeMask<S>, dst));
    CpuComplete(ToEaCycles<M, S>);
}

// Op Dy,Dx with X.
template <typename Op, int S, uint32_t Dx, uint32_t Dy>
void ExtendedRegisters(uint32_t) {
    const uint32_t* d = RunContext().D;
    const uint32_t r = Op::template Apply<S>(d[Dy] & SizeMask<S>, d[Dx] & SizeMask<S>);
    SetDataRegister<S>(Dx, r);
    CpuComplete(Op::template RegisterCycles<S>);
}

// Op -(Ay),-(Ax) with X: Ay takes its new value between the two reads, so that Ax = Ay walks
// two operands down; Ax takes its new value after the write.
template <typename Op, int S, uint32_t Ax>
void ExtendedMemory(uint32_t opcode) {
    const uint32_t y = opcode & 7;
    uint32_t* a = RunContext().A;
    const uint32_t source = a[y] - EaStep<S>(y);
    const uint32_t src = MemoryRead<S>(source);
    a[y] = source;
    const uint32_t destination = a[Ax] - EaStep<S>(Ax);
    const uint32_t r = Op::template Apply<S>(src, MemoryRead<S>(destination));
    MemoryWrite<S>(destination, r);
    a[Ax] = destination;
    CpuComplete(Op::template MemoryCycles<S>);
}

// --- Table filling --------------------------------------------------------------------------------

// Calls f.template operator()<R, S, Opmode>() for every register field R and the sizes
// 1, 2, 4 with the opmodes First, First + 1, First + 2.
template <int First, typename F>
void ForEachRegisterAndSize(F&& f) {
    StaticFor<8>([&]<int R>() {
        StaticFor<3>([&]<int Z>() { f.template operator()<uint32_t(R), 1 << Z, First + Z>(); });
    });
}

constexpr uint32_t LineWord(uint32_t line, uint32_t reg, uint32_t opmode) {
    return line << 12 | reg << 9 | opmode << 6;
}

// Op <ea>,Dn in opmodes 0-2. An is a source of the word and long forms only when AddressSource.
template <typename Op, bool AddressSource>
void DefineToDataRegister(uint32_t line) {
    ForEachRegisterAndSize<0>([&]<uint32_t R, int S, int Opmode>() {
        constexpr auto accepts = AddressSource && S != 1 ? EaIsAny : EaIsData;
        DefineEaRegisters<accepts, EaIsRegisterDirect>(
            LineWord(line, R, Opmode), []<EaMode M, uint32_t Ea>() { return &ToDataRegister<Op, M, Ea, S, R>; });
    });
}

// Op Dn,<ea> in opmodes 4-6 over the given destination forms.
template <typename Op, auto Accepts>
void DefineToEa(uint32_t line) {
    ForEachRegisterAndSize<4>([&]<uint32_t R, int S, int Opmode>() {
        DefineEaRegisters<Accepts, EaIsRegisterDirect>(
            LineWord(line, R, Opmode), []<EaMode M, uint32_t Ea>() { return &ToEa<Op, M, Ea, S, R>; });
    });
}

// Op <ea>,An: the word form in opmode 3, the long form in opmode 7, every source form.
template <typename Op>
void DefineToAddressRegister(uint32_t line) {
    StaticFor<8>([&]<int R>() {
        DefineEaRegisters<EaIsAny, EaIsRegisterDirect>(LineWord(line, R, 3), []<EaMode M, uint32_t Ea>() {
            return &ToAddressRegister<Op, M, Ea, 2, uint32_t(R)>;
        });
        DefineEaRegisters<EaIsAny, EaIsRegisterDirect>(LineWord(line, R, 7), []<EaMode M, uint32_t Ea>() {
            return &ToAddressRegister<Op, M, Ea, 4, uint32_t(R)>;
        });
    });
}

// The X-chained pair of size S in opmode Opmode: EA mode 0 the register form, mode 1 the memory
// form, each serving the eight source registers.
template <typename Op, int S, int Opmode>
void DefineExtendedPair(uint32_t line) {
    StaticFor<8>([&]<int R>() {
        const uint32_t base = LineWord(line, R, Opmode);
        ForEachEaRegister<EaDn, true>(base, []<uint32_t Y>(uint32_t word) {
            OpcodeDefine(word, &ExtendedRegisters<Op, S, uint32_t(R), Y>);
        });
        ForEachEaWord(EaAn, base, [](uint32_t word) { OpcodeDefine(word, &ExtendedMemory<Op, S, R>); });
    });
}
