// MOVEP: a word or long between data register X and every second byte from (d16,Ay), one byte
// access at a time, most significant byte first, in ascending address order.
#include "ea.h"
#include "families.h"

namespace {

// Direction is bit 7 of the opcode (1: register to memory), S the register size.
template <bool ToMemory, int S, uint32_t X>
void Movep(uint32_t opcode) {
    const uint32_t address = RunContext().A[opcode & 7] + uint32_t(int32_t(int16_t(CpuFetchWord())));
    if constexpr (ToMemory) {
        const uint32_t d = RunContext().D[X];
        for (int i = 0; i < S; ++i) CpuWriteByte(address + 2 * uint32_t(i), d >> (8 * (S - 1 - i)));
    } else {
        uint32_t value = 0;
        for (int i = 0; i < S; ++i) value = value << 8 | CpuReadByte(address + 2 * uint32_t(i));
        SetDataRegister<S>(X, value);
    }
    CpuComplete(S == 4 ? 24 : 16);
}

} // namespace

void RegisterMovep() {
    StaticFor<8>([]<int X>() {
        StaticFor<4>([]<int D>() {
            constexpr bool toMemory = D & 2;
            constexpr int size = D & 1 ? 4 : 2;
            ForEachEaWord(EaAn, 0x0100 | uint32_t(X) << 9 | uint32_t(D) << 6,
                          [](uint32_t word) { OpcodeDefine(word, &Movep<toMemory, size, uint32_t(X)>); });
        });
    });
}
