// Line 3: the word moves.
#include "moves.h"

void RegisterMoveWords() {
    DefineMoveLine<2>(3);
}
