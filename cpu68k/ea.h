// Effective addresses: how each of the twelve modes forms its operand, its extension words,
// its register updates and its effective-address time.
#pragma once

#include "alu.h"

#include <utility>

enum EaMode : int {
    EaDn,
    EaAn,
    EaInd,
    EaPostInc,
    EaPreDec,
    EaDisp,
    EaIndex,
    EaAbsW,
    EaAbsL,
    EaPcDisp,
    EaPcIndex,
    EaImm,
};
constexpr int EaModeCount = 12;

// The 6-bit field of a mode, with the register bits 0 for modes that take a register.
constexpr uint32_t EaField(EaMode m) {
    return m <= EaIndex ? uint32_t(m) << 3 : 0x38u | uint32_t(m - EaAbsW);
}
constexpr bool EaTakesRegister(EaMode m) {
    return m <= EaIndex;
}

constexpr bool EaIsData(EaMode m) {
    return m != EaAn;
}
constexpr bool EaIsMemory(EaMode m) {
    return m >= EaInd;
}
constexpr bool EaIsAlterable(EaMode m) {
    return m <= EaAbsL;
}
constexpr bool EaIsDataAlterable(EaMode m) {
    return EaIsData(m) && EaIsAlterable(m);
}
constexpr bool EaIsMemoryAlterable(EaMode m) {
    return EaIsMemory(m) && EaIsAlterable(m);
}
constexpr bool EaIsControl(EaMode m) {
    return m == EaInd || m == EaDisp || m == EaIndex || m == EaAbsW || m == EaAbsL || m == EaPcDisp ||
           m == EaPcIndex;
}

// Effective-address calculation time by size.
template <EaMode M, int S>
constexpr int EaTime = [] {
    constexpr int word[] = {0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4};
    return word[M] + (S == 4 && M >= EaInd ? 4 : 0);
}();

// Calls f.template operator()<M>() for every mode M.
template <typename F>
CPU_INLINE void ForEachEaMode(F&& f) {
    [&]<int... I>(std::integer_sequence<int, I...>) {
        (f.template operator()<EaMode(I)>(), ...);
    }
    (std::make_integer_sequence<int, EaModeCount>{});
}

// Every opcode word that a handler for mode M serves, given the word with a zero EA field.
template <typename F>
void ForEachEaWord(EaMode m, uint32_t base, F&& f) {
    if (EaTakesRegister(m))
        for (uint32_t r = 0; r < 8; ++r) f(base | EaField(m) | r);
    else
        f(base | EaField(m));
}

// The register field of a handler's effective address: handlers of the modes that take a
// register are built one per register where that pays (R 0-7, the register fixed when the
// handler is compiled); R = EaRegisterInOpcode has the handler read it from the opcode word.
constexpr uint32_t EaRegisterInOpcode = 8;
template <uint32_t R>
CPU_INLINE uint32_t EaRegister(uint32_t opcode) {
    if constexpr (R < 8)
        return R;
    else
        return opcode & 7;
}

// Calls f.template operator()<R>(word) for every opcode word a handler for mode M serves, given
// the word with a zero EA field: one call per register (R the register) when Own and M takes
// one, else one call per word with R = EaRegisterInOpcode.
template <EaMode M, bool Own, typename F>
CPU_INLINE void ForEachEaRegister(uint32_t base, F&& f) {
    if constexpr (EaTakesRegister(M) && Own)
        StaticFor<8>([&]<int R>() { f.template operator()<uint32_t(R)>(base | EaField(M) | uint32_t(R)); });
    else
        ForEachEaWord(M, base, [&](uint32_t word) { f.template operator()<EaRegisterInOpcode>(word); });
}

// Index value plus displacement of a brief extension word.
CPU_INLINE uint32_t CpuIndexedOffset() {
    uint32_t ext = CpuFetchWord();
    uint32_t index = CpuRegisterFile()[ext >> 12];
    if (!(ext & 0x0800)) index = uint32_t(int32_t(int16_t(index)));
    return index + uint32_t(int32_t(int8_t(ext)));
}

// Address-register step of (An)+ and -(An); byte accesses through A7 keep it even.
template <int S>
CPU_INLINE uint32_t EaStep(uint32_t reg) {
    return (S == 1 && reg == 7) ? 2 : S;
}

// The address of a memory operand. -(An) decrements here; (An)+ is stepped by EaFinish.
template <EaMode M, int S>
CPU_INLINE uint32_t EaAddress(uint32_t reg) {
    uint32_t* a = RunContext().A;
    if constexpr (M == EaInd || M == EaPostInc)
        return a[reg];
    else if constexpr (M == EaPreDec)
        return a[reg] -= EaStep<S>(reg);
    else if constexpr (M == EaDisp) {
        uint32_t base = a[reg];
        return base + uint32_t(int32_t(int16_t(CpuFetchWord())));
    } else if constexpr (M == EaIndex) {
        uint32_t base = a[reg];
        return base + CpuIndexedOffset();
    } else if constexpr (M == EaAbsW)
        return uint32_t(int32_t(int16_t(CpuFetchWord())));
    else if constexpr (M == EaAbsL)
        return CpuFetchLong();
    else if constexpr (M == EaPcDisp) {
        uint32_t pc = CpuPositionPc();
        return pc + uint32_t(int32_t(int16_t(CpuFetchWord())));
    } else if constexpr (M == EaPcIndex) {
        uint32_t pc = CpuPositionPc();
        return pc + CpuIndexedOffset();
    } else {
        static_assert(M >= EaInd && M <= EaPcIndex, "not a memory mode");
        return 0;
    }
}

template <EaMode M, int S>
CPU_INLINE void EaFinish(uint32_t reg) {
    if constexpr (M == EaPostInc) RunContext().A[reg] += EaStep<S>(reg);
}

template <int S>
CPU_INLINE uint32_t MemoryRead(uint32_t address) {
    if constexpr (S == 1)
        return CpuReadByte(address);
    else if constexpr (S == 2)
        return CpuReadWord(address);
    else
        return CpuReadLong(address);
}
template <int S>
CPU_INLINE void MemoryWrite(uint32_t address, uint32_t value) {
    if constexpr (S == 1)
        CpuWriteByte(address, value);
    else if constexpr (S == 2)
        CpuWriteWord(address, value);
    else
        CpuWriteLong(address, value);
}

// Immediate data of size S from the instruction stream.
template <int S>
CPU_INLINE uint32_t FetchImmediate() {
    if constexpr (S == 1)
        return CpuFetchWord() & 0xFF;
    else if constexpr (S == 2)
        return CpuFetchWord();
    else
        return CpuFetchLong();
}

// Reads a source operand (zero-extended to 32 bits; An and Dn give the low S bytes).
template <EaMode M, int S>
CPU_INLINE uint32_t EaRead(uint32_t reg) {
    if constexpr (M == EaDn)
        return RunContext().D[reg] & SizeMask<S>;
    else if constexpr (M == EaAn)
        return RunContext().A[reg] & SizeMask<S>;
    else if constexpr (M == EaImm)
        return FetchImmediate<S>();
    else if constexpr (M == EaPreDec) {
        // The register takes its new value only once the read has returned.
        const uint32_t address = RunContext().A[reg] - EaStep<S>(reg);
        const uint32_t v = MemoryRead<S>(address);
        RunContext().A[reg] = address;
        return v;
    } else {
        uint32_t address = EaAddress<M, S>(reg);
        uint32_t v = MemoryRead<S>(address);
        EaFinish<M, S>(reg);
        return v;
    }
}

// Writes a destination operand that is not read first. An is written whole (callers
// sign-extend word values themselves).
template <EaMode M, int S>
CPU_INLINE void EaWrite(uint32_t reg, uint32_t value) {
    if constexpr (M == EaDn)
        SetDataRegister<S>(reg, value);
    else if constexpr (M == EaAn)
        RunContext().A[reg] = value;
    else if constexpr (M == EaPreDec) {
        const uint32_t address = RunContext().A[reg] - EaStep<S>(reg);
        MemoryWrite<S>(address, value);
        RunContext().A[reg] = address;
    } else {
        static_assert(EaIsAlterable(M), "destination must be alterable");
        uint32_t address = EaAddress<M, S>(reg);
        MemoryWrite<S>(address, value);
        EaFinish<M, S>(reg);
    }
}

// A read-modify-write operand: one read and one write at the same address; (An)+ and -(An)
// store their new register value after the write.
template <EaMode M, int S>
struct EaModify {
    uint32_t reg;
    uint32_t address = 0;
    CPU_INLINE explicit EaModify(uint32_t r) : reg(r) {
        if constexpr (M == EaPreDec)
            address = RunContext().A[reg] - EaStep<S>(reg);
        else if constexpr (EaIsMemory(M))
            address = EaAddress<M, S>(reg);
    }
    CPU_INLINE uint32_t Read() const {
        if constexpr (M == EaDn)
            return RunContext().D[reg] & SizeMask<S>;
        else if constexpr (M == EaAn)
            return RunContext().A[reg];
        else
            return MemoryRead<S>(address);
    }
    CPU_INLINE void Write(uint32_t value) const {
        if constexpr (M == EaDn)
            SetDataRegister<S>(reg, value);
        else if constexpr (M == EaAn)
            RunContext().A[reg] = value;
        else {
            MemoryWrite<S>(address, value);
            if constexpr (M == EaPreDec)
                RunContext().A[reg] = address;
            else
                EaFinish<M, S>(reg);
        }
    }
};
