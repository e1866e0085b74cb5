// Line 3: the word moves to -(An) and the other memory destinations.
#include "moves.h"

void RegisterMoveWordsToMemory() {
    DefineMoveLine<2, EaPreDec, EaAbsL>(3);
}
