// Line 6: BRA, BSR and Bcc with byte and word displacements; line 7: MOVEQ.
#include "alu.h"
#include "families.h"

namespace {

// Cc 0 is BRA and Cc 1 is BSR, both always taken; from Cc 2 up the condition decides. WordForm is
// the opcode whose displacement byte is zero, with the displacement in the next word.
template <int Cc, bool WordForm>
void Branch(uint32_t opcode) {
    const uintptr_t base = CpuPosition; // opcode address + 2
    int32_t displacement;
    if constexpr (WordForm) {
        if constexpr (Cc >= 2) {
            if (!CpuCondition(Cc)) {
                // An untaken word form still fetches its extension word, so that the next
                // instruction starts past it.
                CpuFetchWord();
                CpuComplete(12);
                return;
            }
        }
        // The displacement is added to base, the position just after the opcode: word 0x0004 at
        // opcode 0x1000 targets 0x1006.
        displacement = int16_t(CpuFetchWord());
    } else {
        if constexpr (Cc >= 2) {
            if (!CpuCondition(Cc)) {
                CpuComplete(8);
                return;
            }
        }
        displacement = int8_t(opcode);
    }
    if constexpr (Cc == 1) {
        // Taken after any extension fetch, so the stacked return address lies past the whole
        // instruction.
        const uint32_t ret = CpuPositionPc();
        uint32_t& sp = RunContext().A[7];
        CpuWriteLong(sp - 4, ret);
        sp -= 4;
        CpuBranch(displacement, base);
        CpuComplete(18);
    } else {
        CpuBranch(displacement, base);
        CpuComplete(10);
    }
}

template <uint32_t Reg>
void Moveq(uint32_t opcode) {
    // Low byte 0xFF gives 0xFFFFFFFF and sets N.
    const uint32_t value = uint32_t(int32_t(int8_t(opcode)));
    RunContext().D[Reg] = value;
    SetFlagsLogic<4>(value);
    CpuComplete(4);
}

template <int Cc>
void DefineCondition() {
    const uint32_t base = 0x6000u | uint32_t(Cc) << 8;
    OpcodeDefine(base, &Branch<Cc, true>);
    // d starts at 1 because a zero byte selects the word form.
    for (uint32_t d = 1; d < 256; ++d) OpcodeDefine(base | d, &Branch<Cc, false>);
}

} // namespace

void RegisterBranches() {
    StaticFor<16>([]<int Cc>() { DefineCondition<Cc>(); });
    StaticFor<8>([]<int R>() {
        // Bit 8 stays clear, so words with it set are not defined here.
        for (uint32_t d = 0; d < 256; ++d) OpcodeDefine(0x7000u | uint32_t(R) << 9 | d, &Moveq<uint32_t(R)>);
    });
}
