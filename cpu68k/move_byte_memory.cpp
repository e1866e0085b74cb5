// Line 1: the byte moves to -(An) and the other memory destinations.
#include "moves.h"

void RegisterMoveBytesToMemory() {
    DefineMoveLine<1, EaPreDec, EaAbsL>(1);
}
