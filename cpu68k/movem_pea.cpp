// MOVEM (register lists to and from memory) and PEA.
#include "ea_define.h"
#include "families.h"

#include <array>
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

// Register lists a byte at a time: bit I of byte Bits is register I of the eight the byte names
// (regs), or register 7 - I where the list runs backwards (-(An), whose mask has A7 in bit 0 and
// D0 in bit 15). Each moves its registers in ascending order from or to p, with the registers
// fixed when it is compiled, and returns the position after them.
template <int S, bool Backwards, uint32_t Bits>
CPU_INLINE uint8_t* StoreListByte(uint8_t* p, const uint32_t* regs) {
    StaticFor<8>([&]<int I>() {
        if constexpr ((Bits >> (Backwards ? 7 - I : I)) & 1) {
            StorePlain<S>(p, regs[I]);
            p += S;
        }
    });
    return p;
}
template <int S, uint32_t Bits>
CPU_INLINE const uint8_t* LoadListByte(const uint8_t* p, uint32_t* regs) {
    StaticFor<8>([&]<int I>() {
        if constexpr ((Bits >> I) & 1) {
            regs[I] = SignExtend<S>(LoadPlain<S>(p));
            p += S;
        }
    });
    return p;
}

// Returns f.template operator()<B>() for the byte b: a jump on b to code made for each value.
#define CPU_LIST_CASE(n)                                                                                     \
    case n:                                                                                                  \
        return f.template operator()<n>();
#define CPU_LIST_CASES(h)                                                                                    \
    CPU_LIST_CASE(h * 16 + 0) CPU_LIST_CASE(h * 16 + 1) CPU_LIST_CASE(h * 16 + 2) CPU_LIST_CASE(h * 16 + 3)  \
    CPU_LIST_CASE(h * 16 + 4) CPU_LIST_CASE(h * 16 + 5) CPU_LIST_CASE(h * 16 + 6) CPU_LIST_CASE(h * 16 + 7)  \
    CPU_LIST_CASE(h * 16 + 8) CPU_LIST_CASE(h * 16 + 9) CPU_LIST_CASE(h * 16 + 10)                           \
    CPU_LIST_CASE(h * 16 + 11) CPU_LIST_CASE(h * 16 + 12) CPU_LIST_CASE(h * 16 + 13)                         \
    CPU_LIST_CASE(h * 16 + 14) CPU_LIST_CASE(h * 16 + 15)
template <typename F>
CPU_INLINE auto OnListByte(uint32_t b, F&& f) {
    switch (b & 0xFF) {
        CPU_LIST_CASES(0) CPU_LIST_CASES(1) CPU_LIST_CASES(2) CPU_LIST_CASES(3)
        CPU_LIST_CASES(4) CPU_LIST_CASES(5) CPU_LIST_CASES(6) CPU_LIST_CASES(7)
        CPU_LIST_CASES(8) CPU_LIST_CASES(9) CPU_LIST_CASES(10) CPU_LIST_CASES(11)
        CPU_LIST_CASES(12) CPU_LIST_CASES(13) CPU_LIST_CASES(14) CPU_LIST_CASES(15)
    default:
        __builtin_unreachable();
    }
}
#undef CPU_LIST_CASES
#undef CPU_LIST_CASE
template <int S, bool Backwards>
CPU_INLINE uint8_t* StoreList(uint32_t b, uint8_t* p, const uint32_t* regs) {
    return OnListByte(b, [p, regs]<uint32_t Bits>() { return StoreListByte<S, Backwards, Bits>(p, regs); });
}
template <int S>
CPU_INLINE const uint8_t* LoadList(uint32_t b, const uint8_t* p, uint32_t* regs) {
    return OnListByte(b, [p, regs]<uint32_t Bits>() { return LoadListByte<S, Bits>(p, regs); });
}

// The number of registers in a list, by bytes.
constexpr auto ByteBits = [] {
    std::array<uint8_t, 256> bits{};
    for (uint32_t b = 0; b < 256; ++b) bits[b] = uint8_t(std::popcount(b));
    return bits;
}();
CPU_INLINE uint32_t ListCount(uint32_t mask) {
    return ByteBits[mask & 0xFF] + ByteBits[mask >> 8];
}

// A block that lies wholly in plain memory is moved straight, a byte of the list at a time; any
// other goes register by register through the maps.
template <int S, EaMode M>
void MovemToMemory(uint32_t opcode) {
    const uint32_t mask = CpuFetchWord();
    const uint32_t reg = opcode & 7;
    const uint32_t count = ListCount(mask);
    const uint32_t* regs = CpuRegisterFile();
    if constexpr (M == EaPreDec) {
        // The mask runs from A7 (bit 0) down to D0 (bit 15); An itself is stored as it was
        // before the instruction, since it changes only at the end.
        uint32_t address = RunContext().A[reg];
        const uint32_t last = address - count * S;
        if (uint8_t* p = count ? CpuPlainBlock<S>(CpuState.WriteWordWindow, last, count) : nullptr) {
            p = StoreList<S, true>(mask >> 8, p, regs);
            StoreList<S, true>(mask, p, regs + 8);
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
            p = StoreList<S, false>(mask, p, regs);
            StoreList<S, false>(mask >> 8, p, regs + 8);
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
    const uint32_t count = ListCount(mask);
    uint32_t* regs = CpuRegisterFile();
    uint32_t address = EaAddress<M, S>(reg);
    if (const uint8_t* p = count ? CpuPlainBlock<S>(CpuState.ReadWordWindow, address, count) : nullptr) {
        p = LoadList<S>(mask, p, regs);
        LoadList<S>(mask >> 8, p, regs + 8);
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
