// Operand sizes, condition codes and the arithmetic shared by the instruction families.
#pragma once

#include "core.h"

template <int S>
constexpr uint32_t SizeMask = S == 1   ? 0xFFu
                              : S == 2 ? 0xFFFFu
                                       : 0xFFFFFFFFu;
template <int S>
constexpr uint32_t SizeMsb = S == 1   ? 0x80u
                             : S == 2 ? 0x8000u
                                      : 0x80000000u;
template <int S>
constexpr int SizeBits = S * 8;

// Sign-extends the low S bytes.
template <int S>
CPU_INLINE uint32_t SignExtend(uint32_t v) {
    if constexpr (S == 1)
        return uint32_t(int32_t(int8_t(v)));
    else if constexpr (S == 2)
        return uint32_t(int32_t(int16_t(v)));
    else
        return v;
}

// The number of 1 bits in each byte value.
struct BitCountTable {
    uint8_t Count[256];
};
inline constexpr BitCountTable ByteBitCounts = [] {
    BitCountTable t{};
    for (int i = 1; i < 256; ++i) t.Count[i] = uint8_t((i & 1) + t.Count[i >> 1]);
    return t;
}();

// The number of 1 bits in the low 16 bits of v (register lists, multiply times): two lookups,
// without the library call that std::popcount becomes on a host that may lack the instruction.
CPU_INLINE uint32_t CountBits16(uint32_t v) {
    return uint32_t(ByteBitCounts.Count[v & 0xFF]) + ByteBitCounts.Count[(v >> 8) & 0xFF];
}

// Replaces the low S bytes of a data register. The register is stored whole: a byte or word
// store that a later read of all 32 bits (EXT, MULS, a long operation) had to wait for would
// stall the host's load on the narrow store (no forwarding from a part of the register), and
// the compiler would otherwise turn the merge into just such a store.
template <int S>
CPU_INLINE void SetDataRegister(uint32_t reg, uint32_t value) {
    uint32_t& d = RunContext().D[reg];
    if constexpr (S == 4) {
        d = value;
    } else {
#if defined(__GNUC__) && defined(__x86_64__)
        // The host's byte or word move merges the value into the register's copy.
        uint32_t merged = d;
        if constexpr (S == 1)
            asm("movb %b[v], %b[m]" : [m] "+r"(merged) : [v] "r"(value));
        else
            asm("movw %w[v], %w[m]" : [m] "+r"(merged) : [v] "r"(value));
#else
        uint32_t merged = (d & ~SizeMask<S>) | (value & SizeMask<S>);
#if defined(__GNUC__)
        asm("" : "+r"(merged));
#endif
#endif
        d = merged;
    }
}

#if defined(__x86_64__) && !defined(CPU_PORTABLE_FLAGS)
// On x86-64 the host's own flags give the condition codes: LAHF leaves SF, ZF and CF in bits 7,
// 6 and 0 of AH, where Flags keeps N, Z and C, and SETO gives V. Each helper runs the host
// instruction of the same size and stores its flags straight into the run state. Defining
// CPU_PORTABLE_FLAGS builds the plain C++ flag code that other hosts use.
#define CPU_HOST_FLAGS 1
// Stores AH (the flags LAHF leaves) into the memory operand that follows. AH cannot be encoded
// beside a REX prefix, which a memory operand based on r8-r15 needs; in a shared library (-fPIC)
// the run state is reached through such a register, so AH goes through AL there.
#if defined(__PIC__) && !defined(__PIE__)
#define CPU_STORE_AH "movb %%ah, %%al\n\tmovb %%al, "
#else
#define CPU_STORE_AH "movb %%ah, "
#endif
#endif

// N and Z from a result; V and C cleared (moves and logic).
template <int S>
CPU_INLINE void SetFlagsLogic(uint32_t result) {
#if CPU_HOST_FLAGS
    if constexpr (S == 1)
        asm("testb %b1, %b1\n\tlahf\n\t" CPU_STORE_AH "%0"
            : "=m"(CpuState.Flags)
            : "q"(result)
            : "rax", "cc");
    else if constexpr (S == 2)
        asm("testw %w1, %w1\n\tlahf\n\t" CPU_STORE_AH "%0"
            : "=m"(CpuState.Flags)
            : "r"(result)
            : "rax", "cc");
    else
        asm("testl %1, %1\n\tlahf\n\t" CPU_STORE_AH "%0" : "=m"(CpuState.Flags) : "r"(result) : "rax", "cc");
#else
    result &= SizeMask<S>;
    CpuState.Flags = uint8_t(((result & SizeMsb<S>) ? FlagN : 0) | (result == 0 ? FlagZ : 0));
#endif
    CpuState.VFlag = 0;
}

// MULU/MULS: the low words of d and source multiplied into all 32 bits of d; N and Z set, V and
// C cleared. Returns the instruction's cycles before its operand's: the multiply time grows by 2
// cycles per step of the source word, MULU taking one step per 1 bit, MULS one per change between
// neighbouring bits (with a 0 below bit 0).
template <bool Signed>
CPU_INLINE int MultiplyInto(uint32_t& d, uint32_t source) {
    const uint32_t product =
        Signed ? uint32_t(int32_t(int16_t(source)) * int32_t(int16_t(d))) : (source & 0xFFFF) * (d & 0xFFFF);
    d = product;
    SetFlagsLogic<4>(product);
    return 38 + 2 * int(CountBits16(Signed ? source ^ (source << 1) : source));
}

#if CPU_HOST_FLAGS
// Runs ASM(op, suffix, modifier) with the instruction suffix and the operand modifier of size S.
#define CPU_HOST_SIZED(ASM, op)                                                                              \
    do {                                                                                                     \
        if constexpr (S == 1)                                                                                \
            ASM(op, "b", "b");                                                                               \
        else if constexpr (S == 2)                                                                           \
            ASM(op, "w", "w");                                                                               \
        else                                                                                                 \
            ASM(op, "l", "k");                                                                               \
    } while (0)

// dst + src or dst - src at size S on the host; N Z C into Flags, V into VFlag and, unless
// Compare, C into XFlag. The low S bytes of the result are right, the rest is unspecified.
#define CPU_HOST_COMPARE(op, sz, reg)                                                                        \
    asm(op sz " %" reg "[s], %" reg "[d]\n\tlahf\n\t" CPU_STORE_AH "%[f]\n\tseto %[v]"                       \
        : [d] "+r"(dst), [f] "=m"(s.Flags), [v] "=m"(s.VFlag)                                                \
        : [s] "r"(src)                                                                                       \
        : "rax", "cc")
#define CPU_HOST_OP(op, sz, reg)                                                                             \
    asm(op sz " %" reg "[s], %" reg "[d]\n\tlahf\n\t" CPU_STORE_AH "%[f]\n\tseto %[v]\n\tsetc %[x]"          \
        : [d] "+r"(dst), [f] "=m"(s.Flags), [v] "=m"(s.VFlag), [x] "=m"(s.XFlag)                             \
        : [s] "r"(src)                                                                                       \
        : "rax", "cc")
template <int S, bool Subtract, bool Compare = false>
CPU_INLINE uint32_t HostAddSub(uint32_t src, uint32_t dst) {
    CpuRunState& s = CpuState;
    if constexpr (Compare)
        CPU_HOST_SIZED(CPU_HOST_COMPARE, "sub");
    else if constexpr (Subtract)
        CPU_HOST_SIZED(CPU_HOST_OP, "sub");
    else
        CPU_HOST_SIZED(CPU_HOST_OP, "add");
    return dst;
}
#undef CPU_HOST_COMPARE
#undef CPU_HOST_OP

// dst + src + X or dst - src - X at size S on the host (ADC, SBB with X as the host's carry):
// N, V, C and X as HostAddSub sets them; Z only ever cleared (the host's Z of the result is ANDed
// into the one kept).
#define CPU_HOST_EXTENDED(op, sz, reg)                                                                       \
    asm("bt $0, %k[x]\n\t" op sz " %" reg "[s], %" reg "[d]\n\tlahf\n\tseto %[v]\n\tsetc %b[x]"              \
        : [d] "+r"(dst), [x] "+r"(x), [f] "=&a"(f), [v] "=m"(s.VFlag)                                        \
        : [s] "r"(src)                                                                                       \
        : "cc")
template <int S, bool Subtract>
CPU_INLINE uint32_t HostExtended(uint32_t src, uint32_t dst) {
    CpuRunState& s = CpuState;
    uint32_t x = s.XFlag;
    uint32_t f;
    if constexpr (Subtract)
        CPU_HOST_SIZED(CPU_HOST_EXTENDED, "sbb");
    else
        CPU_HOST_SIZED(CPU_HOST_EXTENDED, "adc");
    s.Flags = uint8_t((f >> 8) & (s.Flags | ~uint32_t(FlagZ)));
    s.XFlag = uint8_t(x);
    return dst;
}
#undef CPU_HOST_EXTENDED
#undef CPU_HOST_SIZED
#endif

// dst + src (+ x); sets N Z V C and X. With Extended, Z is only ever cleared.
template <int S, bool Extended = false>
CPU_INLINE uint32_t AluAdd(uint32_t src, uint32_t dst) {
#if CPU_HOST_FLAGS
    if constexpr (!Extended)
        return HostAddSub<S, false>(src, dst) & SizeMask<S>;
    else
        return HostExtended<S, false>(src, dst) & SizeMask<S>;
#endif
    src &= SizeMask<S>;
    dst &= SizeMask<S>;
    uint64_t wide = uint64_t(src) + dst + (Extended ? CpuState.XFlag : 0);
    uint32_t r = uint32_t(wide) & SizeMask<S>;
    uint8_t c = uint8_t((wide >> SizeBits<S>)&1);
    uint8_t z = Extended ? (r == 0 ? (CpuState.Flags & FlagZ) : 0) : (r == 0 ? FlagZ : 0);
    CpuState.Flags = uint8_t(((r & SizeMsb<S>) ? FlagN : 0) | z | c);
    CpuState.VFlag = ((src ^ r) & (dst ^ r) & SizeMsb<S>) ? 1 : 0;
    CpuState.XFlag = c;
    return r;
}

// dst - src (- x); sets N Z V C, and X unless Compare. With Extended, Z is only ever cleared.
template <int S, bool Extended = false, bool Compare = false>
CPU_INLINE uint32_t AluSub(uint32_t src, uint32_t dst) {
#if CPU_HOST_FLAGS
    if constexpr (!Extended)
        return HostAddSub<S, true, Compare>(src, dst) & SizeMask<S>;
    else
        return HostExtended<S, true>(src, dst) & SizeMask<S>;
#endif
    src &= SizeMask<S>;
    dst &= SizeMask<S>;
    uint64_t wide = uint64_t(dst) - src - (Extended ? CpuState.XFlag : 0);
    uint32_t r = uint32_t(wide) & SizeMask<S>;
    uint8_t c = uint8_t((wide >> SizeBits<S>)&1);
    uint8_t z = Extended ? (r == 0 ? (CpuState.Flags & FlagZ) : 0) : (r == 0 ? FlagZ : 0);
    CpuState.Flags = uint8_t(((r & SizeMsb<S>) ? FlagN : 0) | z | c);
    CpuState.VFlag = ((src ^ dst) & (r ^ dst) & SizeMsb<S>) ? 1 : 0;
    if constexpr (!Compare) CpuState.XFlag = c;
    return r;
}

template <int S>
CPU_INLINE void AluCompare(uint32_t src, uint32_t dst) {
    AluSub<S, false, true>(src, dst);
}

// The 16 conditions, on N, Z, V and C.
CPU_INLINE bool CpuCondition(uint32_t cc) {
    const uint8_t f = CpuState.Flags;
    const bool n = f & FlagN, z = f & FlagZ, c = f & FlagC, v = CpuState.VFlag;
    switch (cc & 15) {
    case 0:
        return true;
    case 1:
        return false;
    case 2:
        return !c && !z;
    case 3:
        return c || z;
    case 4:
        return !c;
    case 5:
        return c;
    case 6:
        return !z;
    case 7:
        return z;
    case 8:
        return !v;
    case 9:
        return v;
    case 10:
        return !n;
    case 11:
        return n;
    case 12:
        return n == v;
    case 13:
        return n != v;
    case 14:
        return !z && n == v;
    default:
        return z || n != v;
    }
}

// Decimal dst + src + X on two BCD digits (ABCD): adds 6 when the low digit of the plain sum is
// above 9 or the low digits carry, and 0x60 when the plain sum is above 0x99 or the bytes carry
// (both tests on the plain sum, so any byte pair gives a defined result); sets X and C to the
// decimal carry, N from bit 7 of the result, clears Z when the result is non-zero (never sets
// it) and clears V.
CPU_INLINE uint32_t AluAddDecimal(uint32_t src, uint32_t dst) {
    src &= 0xFF;
    dst &= 0xFF;
    const uint32_t x = CpuState.XFlag;
    const uint32_t sum = dst + src + x;
    const uint32_t t = sum & 0xFF;
    const bool digitCarry = (dst & 15) + (src & 15) + x > 15;
    const bool carry = t > 0x99 || sum > 0xFF;
    uint32_t r = t;
    if ((t & 15) > 9 || digitCarry) r += 6;
    if (carry) r += 0x60;
    r &= 0xFF;
    const uint8_t z = r == 0 ? (CpuState.Flags & FlagZ) : 0;
    CpuState.Flags = uint8_t((r & 0x80) | z | (carry ? FlagC : 0));
    CpuState.VFlag = 0;
    CpuState.XFlag = carry ? 1 : 0;
    return r;
}

// Decimal dst - src - X on two BCD digits (NBCD, SBCD): subtracts 6 when the low digit of the
// plain difference is above 9 or the low digits borrow, and 0x60 when the plain difference is
// above 0x99 or the bytes borrow (both tests on the plain difference); sets X and C to the
// decimal borrow (also taken when the low correction wraps a plain difference below 6), N from
// bit 7 of the result, clears Z when the result is non-zero (never sets it) and clears V.
CPU_INLINE uint32_t AluSubDecimal(uint32_t src, uint32_t dst) {
    src &= 0xFF;
    dst &= 0xFF;
    const uint32_t x = CpuState.XFlag;
    const uint32_t t = (dst - src - x) & 0xFF;
    const bool digitBorrow = (dst & 15) < (src & 15) + x;
    const bool byteBorrow = dst < src + x;
    bool borrow = false;
    uint32_t r = t;
    if ((t & 15) > 9 || digitBorrow) {
        r = (r - 6) & 0xFF;
        borrow = t < 6;
    }
    if (t > 0x99 || byteBorrow) {
        r = (r - 0x60) & 0xFF;
        borrow = true;
    }
    const uint8_t z = r == 0 ? (CpuState.Flags & FlagZ) : 0;
    CpuState.Flags = uint8_t((r & 0x80) | z | (borrow ? FlagC : 0));
    CpuState.VFlag = 0;
    CpuState.XFlag = borrow ? 1 : 0;
    return r;
}
