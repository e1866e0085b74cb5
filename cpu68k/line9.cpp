// Line 9: SUB in both directions, SUBA and SUBX.
#include "binary_ops.h"
#include "families.h"

void RegisterLine9() {
    DefineToDataRegister<SubOp, true>(0x9);
    DefineToEa<SubOp, EaIsMemoryAlterable>(0x9);
    DefineToAddressRegister<SubAddressOp>(0x9);
    DefineExtendedPair<SubExtendedOp, 1, 4>(0x9);
    DefineExtendedPair<SubExtendedOp, 2, 5>(0x9);
    DefineExtendedPair<SubExtendedOp, 4, 6>(0x9);
}
