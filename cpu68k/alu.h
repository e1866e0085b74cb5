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

// Replaces the low S bytes of a data register.
template <int S>
CPU_INLINE void SetDataRegister(uint32_t reg, uint32_t value) {
    uint32_t& d = ActiveCpuContext.D[reg];
    if constexpr (S == 4)
        d = value;
    else
        d = (d & ~SizeMask<S>) | (value & SizeMask<S>);
}

// N and Z from a result; V and C cleared (moves and logic).
template <int S>
CPU_INLINE void SetFlagsLogic(uint32_t result) {
    result &= SizeMask<S>;
    CpuState.Flags = uint8_t(((result & SizeMsb<S>) ? FlagN : 0) | (result == 0 ? FlagZ : 0));
    CpuState.VFlag = 0;
}

// dst + src (+ x); sets N Z V C and X. With Extended, Z is only ever cleared.
template <int S, bool Extended = false>
CPU_INLINE uint32_t AluAdd(uint32_t src, uint32_t dst) {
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

// Decimal add of two bytes with X (ABCD), valid for any bytes: the low digit is corrected on a
// digit above 9 or a carry out of bit 3, the high digit on a sum above 0x99 or a carry out of
// bit 7, both tests on the uncorrected sum. X = C = decimal carry, N = bit 7, Z only ever
// cleared, V = 0.
CPU_INLINE uint32_t AluAddDecimal(uint32_t src, uint32_t dst) {
    src &= 0xFF;
    dst &= 0xFF;
    const uint32_t x = CpuState.XFlag;
    const uint32_t sum = dst + src + x;
    const uint32_t binary = sum & 0xFF;
    uint32_t correction = 0;
    if ((binary & 0x0F) > 9 || (dst & 0x0F) + (src & 0x0F) + x > 0x0F) correction = 0x06;
    const uint8_t carry = binary > 0x99 || sum > 0xFF;
    if (carry) correction += 0x60;
    const uint32_t r = (binary + correction) & 0xFF;
    CpuState.Flags = uint8_t((r & 0x80) | (r == 0 ? (CpuState.Flags & FlagZ) : 0) | carry);
    CpuState.VFlag = 0;
    CpuState.XFlag = carry;
    return r;
}

// Decimal subtract dst - src - X of two bytes (SBCD, NBCD), valid for any bytes: corrections
// as for the add, taken from the uncorrected difference. Flags as AluAddDecimal.
CPU_INLINE uint32_t AluSubDecimal(uint32_t src, uint32_t dst) {
    src &= 0xFF;
    dst &= 0xFF;
    const uint32_t x = CpuState.XFlag;
    const uint32_t binary = (dst - src - x) & 0xFF;
    uint32_t r = binary;
    uint8_t borrow = 0;
    if ((binary & 0x0F) > 9 || (dst & 0x0F) < (src & 0x0F) + x) {
        r -= 0x06;
        borrow = binary < 0x06;
    }
    if (binary > 0x99 || dst < src + x) {
        r -= 0x60;
        borrow = 1;
    }
    r &= 0xFF;
    CpuState.Flags = uint8_t((r & 0x80) | (r == 0 ? (CpuState.Flags & FlagZ) : 0) | borrow);
    CpuState.VFlag = 0;
    CpuState.XFlag = borrow;
    return r;
}
