// BTST, BCHG, BCLR and BSET: the static forms (0x0800-0x08FF, bit number in an extension word)
// and the dynamic forms (line 0 with bit 8 set, bit number in a data register).
//
// On a data register the 68000 takes 2 cycles less for BCHG, BCLR and BSET on bits 0-15; this
// core charges the cost of bits 16-31 whatever the bit, so that every handler has one cost.
#include "ea.h"
#include "families.h"

namespace {

enum BitOp : int { BitTst, BitChg, BitClr, BitSet };

template <BitOp Op>
CPU_INLINE uint32_t ApplyBit(uint32_t value, uint32_t mask) {
    if constexpr (Op == BitChg)
        return value ^ mask;
    else if constexpr (Op == BitClr)
        return value & ~mask;
    else
        return value | mask;
}

// Z reports the tested bit inverted; the other flags stay.
CPU_INLINE void SetZeroFromBit(uint32_t bit) {
    CpuState.Flags = uint8_t((CpuState.Flags & ~FlagZ) | (bit ? 0 : FlagZ));
}

// Register: static 10, 12, 14, 12 and dynamic 6, 8, 10, 8. Memory: a base of 8 (static BTST),
// 12 (static others), 4 (dynamic BTST) or 8 (dynamic others) plus the byte effective-address time.
template <BitOp Op, EaMode M, bool Static>
constexpr int BitCycles = M == EaDn ? (Static ? 10 : 6) + (Op == BitTst   ? 0
                                                           : Op == BitClr ? 4
                                                                          : 2)
                                    : (Static ? 8 : 4) + (Op == BitTst ? 0 : 4) + EaTime<M, 1>;

// Static is the immediate bit number; otherwise the bit number is in data register R.
template <BitOp Op, EaMode M, bool Static, uint32_t R>
void BitInstruction(uint32_t opcode) {
    const uint32_t number = Static ? CpuFetchWord() : RunContext().D[R];
    const uint32_t reg = opcode & 7;
    if constexpr (M == EaDn) {
        const uint32_t mask = 1u << (number & 31);
        uint32_t& d = RunContext().D[reg];
        SetZeroFromBit(d & mask);
        if constexpr (Op != BitTst) d = ApplyBit<Op>(d, mask);
    } else {
        const uint32_t mask = 1u << (number & 7);
        if constexpr (Op == BitTst) {
            SetZeroFromBit(EaRead<M, 1>(reg) & mask);
        } else {
            const EaModify<M, 1> operand(reg);
            const uint32_t value = operand.Read();
            SetZeroFromBit(value & mask);
            operand.Write(ApplyBit<Op>(value, mask));
        }
    }
    CpuComplete(BitCycles<Op, M, Static>);
}

// BTST also reads PC-relative operands, and the dynamic BTST an immediate byte; the others need
// a data-alterable destination.
template <BitOp Op, bool Static>
constexpr bool BitAccepts(EaMode m) {
    if (Op != BitTst) return EaIsDataAlterable(m);
    return EaIsData(m) && (!Static || m != EaImm);
}

template <bool Static, uint32_t R>
void DefineBitOps(uint32_t base) {
    StaticFor<4>([base]<int T>() {
        constexpr BitOp Op = BitOp(T);
        ForEachEaMode([base]<EaMode M>() {
            if constexpr (BitAccepts<Op, Static>(M))
                ForEachEaWord(M, base | uint32_t(T) << 6,
                              [](uint32_t word) { OpcodeDefine(word, &BitInstruction<Op, M, Static, R>); });
        });
    });
}

} // namespace

void RegisterBitOps() {
    DefineBitOps<true, 0>(0x0800);
    StaticFor<8>([]<int R>() { DefineBitOps<false, uint32_t(R)>(0x0100 | uint32_t(R) << 9); });
}
