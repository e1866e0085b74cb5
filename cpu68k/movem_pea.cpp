// MOVEM (register lists to and from memory) and PEA.
#include "ea_define.h"
#include "families.h"

#include <bit>

namespace {

// Register i of the list D0..D7, A0..A7.
CPU_INLINE uint32_t& ListRegister(uint32_t i) {
    CpuContext& c = ActiveCpuContext;
    return i < 8 ? c.D[i] : c.A[i - 8];
}

constexpr bool MovemToMemoryMode(EaMode m) {
    return EaIsControlAlterable(m) || m == EaPreDec;
}
constexpr bool MovemFromMemoryMode(EaMode m) {
    return EaIsControl(m) || m == EaPostInc;
}

// Base cost of the register-to-memory form; each register adds 4 (word) or 8 (long).
template <EaMode M>
constexpr int MovemStoreBase = M == EaPreDec ? 8 : 4 + EaTime<M, 2>;

template <int S, EaMode M>
void MovemToMemory(uint32_t opcode) {
    const uint32_t mask = CpuFetchWord();
    const uint32_t reg = opcode & 7;
    if constexpr (M == EaPreDec) {
        // The mask runs from A7 (bit 0) down to D0 (bit 15); An itself is stored as it was
        // before the instruction, since it changes only at the end.
        uint32_t address = ActiveCpuContext.A[reg];
        for (uint32_t m = mask; m; m &= m - 1) {
            address -= S;
            MemoryWrite<S>(address, ListRegister(15 - std::countr_zero(m)));
        }
        ActiveCpuContext.A[reg] = address;
    } else {
        uint32_t address = EaAddress<M, S>(reg);
        for (uint32_t m = mask; m; m &= m - 1) {
            MemoryWrite<S>(address, ListRegister(std::countr_zero(m)));
            address += S;
        }
    }
    CpuCharge(MovemStoreBase<M> + (S == 4 ? 8 : 4) * std::popcount(mask));
}

// Words are sign-extended into whole registers, address and data alike. The address is
// formed once, so loading its base register mid-list moves nothing; (An)+ stores the final
// address over any value just loaded into An.
template <int S, EaMode M>
void MovemFromMemory(uint32_t opcode) {
    const uint32_t mask = CpuFetchWord();
    const uint32_t reg = opcode & 7;
    uint32_t address = EaAddress<M, S>(reg);
    for (uint32_t m = mask; m; m &= m - 1) {
        ListRegister(std::countr_zero(m)) = SignExtend<S>(MemoryRead<S>(address));
        address += S;
    }
    if constexpr (M == EaPostInc) ActiveCpuContext.A[reg] = address;
    CpuCharge(8 + EaTime<M, 2> + (S == 4 ? 8 : 4) * std::popcount(mask));
}

template <EaMode M>
constexpr int PeaCycles = M == EaInd                                      ? 12
                          : M == EaIndex || M == EaAbsL || M == EaPcIndex ? 20
                                                                          : 16;

template <EaMode M>
void Pea(uint32_t opcode) {
    const uint32_t address = EaAddress<M, 4>(opcode & 7);
    uint32_t& sp = ActiveCpuContext.A[7];
    CpuWriteLong(sp - 4, address);
    sp -= 4;
    CpuCharge(PeaCycles<M>);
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
