// Line B: CMP, CMPA, CMPM and EOR.
#include "binary_ops.h"
#include "families.h"

namespace {

// CMPM (Ay)+,(Ax)+: Ay is stepped before Ax is read, so that Ax = Ay compares two
// consecutive operands (the later minus the earlier).
template <int S, uint32_t Ax>
void CompareMemory(uint32_t opcode) {
    const uint32_t y = opcode & 7;
    uint32_t* a = RunContext().A;
    const uint32_t source = a[y];
    const uint32_t src = MemoryRead<S>(source);
    a[y] = source + EaStep<S>(y);
    const uint32_t destination = a[Ax];
    const uint32_t dst = MemoryRead<S>(destination);
    a[Ax] = destination + EaStep<S>(Ax);
    AluCompare<S>(src, dst);
    CpuComplete(S == 4 ? 20 : 12);
}

} // namespace

void RegisterLineB() {
    DefineToDataRegister<CmpOp, true>(0xB);
    DefineToAddressRegister<CmpAddressOp>(0xB);
    // EOR Dn,<ea> in opmodes 4-6; EA mode 1 of those opmodes is CMPM.
    DefineToEa<EorOp, EaIsDataAlterable>(0xB);
    ForEachRegisterAndSize<4>([]<uint32_t R, int S, int Opmode>() {
        ForEachEaWord(EaAn, LineWord(0xB, R, Opmode),
                      [](uint32_t word) { OpcodeDefine(word, &CompareMemory<S, R>); });
    });
}
