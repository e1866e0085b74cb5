// Line C: AND in both directions, MULU, MULS, ABCD and EXG.
#include "binary_ops.h"
#include "families.h"

namespace {

// MULU/MULS <ea>,Dn: the low words of Dn and the source multiplied into all 32 bits of Dn.
template <bool Signed, EaMode M, uint32_t Dn>
void Multiply(uint32_t opcode) {
    const uint32_t source = EaRead<M, 2>(opcode & 7);
    CpuComplete(MultiplyInto<Signed>(RunContext().D[Dn], source) + EaTime<M, 2>);
}

template <bool Signed, int Opmode>
void DefineMultiply() {
    StaticFor<8>([]<int R>() {
        DefineEaModes<EaIsData>(LineWord(0xC, R, Opmode),
                                []<EaMode M>() { return &Multiply<Signed, M, uint32_t(R)>; });
    });
}

// EXG Rx,Ry: the register of bits 11-9 (X) with the register of bits 2-0 (Y); Data selects
// D or A for each side.
template <bool XData, bool YData, uint32_t X>
void Exchange(uint32_t opcode) {
    CpuContext& c = RunContext();
    uint32_t& x = XData ? c.D[X] : c.A[X];
    uint32_t& y = YData ? c.D[opcode & 7] : c.A[opcode & 7];
    const uint32_t t = x;
    x = y;
    y = t;
    CpuComplete(6);
}

} // namespace

void RegisterLineC() {
    DefineToDataRegister<AndOp, false>(0xC);
    DefineToEa<AndOp, EaIsMemoryAlterable>(0xC);
    DefineMultiply<false, 3>();
    DefineMultiply<true, 7>();
    DefineExtendedPair<AddDecimalOp, 1, 4>(0xC);
    StaticFor<8>([]<int R>() {
        constexpr uint32_t X = R;
        ForEachEaWord(EaDn, LineWord(0xC, X, 5),
                      [](uint32_t w) { OpcodeDefine(w, &Exchange<true, true, X>); });
        ForEachEaWord(EaAn, LineWord(0xC, X, 5),
                      [](uint32_t w) { OpcodeDefine(w, &Exchange<false, false, X>); });
        ForEachEaWord(EaAn, LineWord(0xC, X, 6),
                      [](uint32_t w) { OpcodeDefine(w, &Exchange<true, false, X>); });
    });
}
