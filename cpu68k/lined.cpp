// Line D: ADD in both directions, ADDA and ADDX.
#include "binary_ops.h"
#include "families.h"

void RegisterLineD() {
    DefineToDataRegister<AddOp, true>(0xD);
    DefineToEa<AddOp, EaIsMemoryAlterable>(0xD);
    DefineToAddressRegister<AddAddressOp>(0xD);
    DefineExtendedPair<AddExtendedOp, 1, 4>(0xD);
    DefineExtendedPair<AddExtendedOp, 2, 5>(0xD);
    DefineExtendedPair<AddExtendedOp, 4, 6>(0xD);
}
