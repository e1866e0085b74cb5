// Line 8: OR in both directions, DIVU, DIVS and SBCD.
#include "binary_ops.h"
#include "families.h"

namespace {

// Division times are fixed: the same for a quotient that fits and for one that overflows.
template <bool Signed, EaMode M>
constexpr int DivideCycles = (Signed ? 150 : 133) + EaTime<M, 2>;
template <EaMode M>
constexpr int DivideByZeroCycles = 38 + EaTime<M, 2>;

// DIVU/DIVS <ea>,Dn: the 32-bit Dn divided by the source word; remainder in the upper word,
// quotient in the lower. A quotient that needs more than 16 bits leaves Dn as it was and sets V.
// The signed division is done in 64 bits so that 0x80000000 / -1 cannot trap the host.
template <bool Signed, EaMode M, uint32_t Dn>
void Divide(uint32_t opcode) {
    const uint32_t divisor = EaRead<M, 2>(opcode & 7);
    if (divisor == 0) {
        CpuTakeException(5, DivideByZeroCycles<M>); // condition codes stay as they were
        return;
    }
    uint32_t& d = RunContext().D[Dn];
    uint32_t quotient, remainder;
    bool fits;
    if constexpr (Signed) {
        const int64_t dividend = int32_t(d), by = int16_t(divisor);
        const int64_t q = dividend / by;
        fits = q >= -32768 && q <= 32767;
        quotient = uint32_t(q);
        remainder = uint32_t(dividend % by);
    } else {
        quotient = d / divisor;
        fits = quotient <= 0xFFFF;
        remainder = d % divisor;
    }
    if (fits) {
        d = remainder << 16 | (quotient & 0xFFFF);
        SetFlagsLogic<2>(quotient);
    } else {
        CpuState.Flags = 0;
        CpuState.VFlag = 1;
    }
    CpuComplete(DivideCycles<Signed, M>);
}

template <bool Signed, int Opmode>
void DefineDivide() {
    StaticFor<8>([]<int R>() {
        DefineEaModes<EaIsData>(LineWord(0x8, R, Opmode),
                                []<EaMode M>() { return &Divide<Signed, M, uint32_t(R)>; });
    });
}

} // namespace

void RegisterLine8() {
    DefineToDataRegister<OrOp, false>(0x8);
    DefineToEa<OrOp, EaIsMemoryAlterable>(0x8);
    DefineDivide<false, 3>();
    DefineDivide<true, 7>();
    DefineExtendedPair<SubDecimalOp, 1, 4>(0x8);
}
