// Line 2: the long moves to -(An) and the other memory destinations.
#include "moves.h"

void RegisterMoveLongsToMemory() {
    DefineMoveLine<4, EaPreDec, EaAbsL>(2);
}
