// MOVEM (register lists to and from memory) and PEA.
#include "ea_define.h"
#include "families.h"

#include <bit>

namespace {

constexpr bool MovemToMemoryMode(EaMode m) {
    return EaIsControlAlterable(m) || m == EaPreDec;
}
constexpr bool MovemFromMemoryMode(EaMode m) {
    return EaIsControl(m) || m == EaPostInc;
}

// Base cost of the register-to-memory form; each register adds 4 (word) or 8 (long).
template <EaMode M>
constexpr int MovemStoreBase = M == EaPreDec ? 8 : 4 + EaTime<M, 2>;

// A register as a memory operand of size S, host byte order.
template <int S>
CPU_INLINE void StorePlain(uint8_t* p, uint32_t value) {
    if constexpr (S == 2) {
        const uint16_t v = uint16_t(value);
        std::memcpy(p, &v, 2);
    } else {
        const uint32_t v = (value << 16) | (value >> 16);
        std::memcpy(p, &v, 4);
    }
}
template <int S>
CPU_INLINE uint32_t LoadPlain(const uint8_t* p) {
    if constexpr (S == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    } else {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return (v << 16) | (v >> 16);
    }
}

// A block that lies wholly in plain memory is moved straight; any other goes register by
// register through the maps.
template <int S, EaMode M>
void MovemToMemory(uint32_t opcode) {
    const uint32_t mask = CpuFetchWord();
    const uint32_t reg = opcode & 7;
    const uint32_t count = CountBits16(mask);
    const uint32_t* regs = CpuRegisterFile();
    if constexpr (M == EaPreDec) {
        // The mask runs from A7 (bit 0) down to D0 (bit 15); An itself is stored as it was
        // before the instruction, since it changes only at the end.
        uint32_t address = RunContext().A[reg];
        const uint32_t last = address - count * S;
        if (uint8_t* p = count ? CpuPlainBlock<S>(CpuState.WriteWordWindow, last, count) : nullptr) {
            p += count * S;
            for (uint32_t m = mask; m; m &= m - 1) {
                p -= S;
                StorePlain<S>(p, regs[15 - std::countr_zero(m)]);
            }
        } else {
            for (uint32_t m = mask; m; m &= m - 1) {
                address -= S;
                MemoryWrite<S>(address, regs[15 - std::countr_zero(m)]);
            }
        }
        RunContext().A[reg] = last;
    } else {
        uint32_t address = EaAddress<M, S>(reg);
        if (uint8_t* p = count ? CpuPlainBlock<S>(CpuState.WriteWordWindow, address, count) : nullptr) {
            for (uint32_t m = mask; m; m &= m - 1) {
                StorePlain<S>(p, regs[std::countr_zero(m)]);
                p += S;
            }
        } else {
            for (uint32_t m = mask; m; m &= m - 1) {
                MemoryWrite<S>(address, regs[std::countr_zero(m)]);
                address += S;
            }
        }
    }
    CpuComplete(MovemStoreBase<M> + (S == 4 ? 8 : 4) * int32_t(count));
}

// Words are sign-extended into whole registers, address and data alike. The address is
// formed once, so loading its base register mid-list moves nothing; (An)+ stores the final
// address over any value just loaded into An.
template <int S, EaMode M>
void MovemFromMemory(uint32_t opcode) {
    const uint32_t mask = CpuFetchWord();
    const uint32_t reg = opcode & 7;
    const uint32_t count = CountBits16(mask);
    uint32_t* regs = CpuRegisterFile();
    uint32_t address = EaAddress<M, S>(reg);
    if (const uint8_t* p = count ? CpuPlainBlock<S>(CpuState.ReadWordWindow, address, count) : nullptr) {
        for (uint32_t m = mask; m; m &= m - 1) {
            regs[std::countr_zero(m)] = SignExtend<S>(LoadPlain<S>(p));
            p += S;
        }
        address += count * S;
    } else {
        for (uint32_t m = mask; m; m &= m - 1) {
            regs[std::countr_zero(m)] = SignExtend<S>(MemoryRead<S>(address));
            address += S;
        }
    }
    if constexpr (M == EaPostInc) RunContext().A[reg] = address;
    CpuComplete(8 + EaTime<M, 2> + (S == 4 ? 8 : 4) * int32_t(count));
}

template <EaMode M>
constexpr int PeaCycles = M == EaInd                                      ? 12
                          : M == EaIndex || M == EaAbsL || M == EaPcIndex ? 20
                                                                          : 16;

template <EaMode M>
void Pea(uint32_t opcode) {
    const uint32_t address = EaAddress<M, 4>(opcode & 7);
    uint32_t& sp = RunContext().A[7];
    CpuWriteLong(sp - 4, address);
    sp -= 4;
    CpuComplete(PeaCycles<M>);
}

template <int S>
void DefineMovem() {
    const uint32_t size = S == 4 ? 0x40 : 0;
    DefineEaModes<MovemToMemoryMode>(0x4880 | size, []<EaMode M>() { return &MovemToMemory<S, M>; });
    DefineEaModes<MovemFromMemoryMode>(0x4C80 | size, []<EaMode M>() { return &MovemFromMemory<S, M>; });
}

} // namespace

void RegisterMovemPea() {
    DefineMovem<2>();
    DefineMovem<4>();
    DefineEaModes<EaIsControl>(0x4840, []<EaMode M>() { return &Pea<M>; });
}
