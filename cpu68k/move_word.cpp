// Line 3: the word moves to registers, (An) and (An)+.
#include "moves.h"

void RegisterMoveWords() {
    DefineMoveLine<2, EaDn, EaPostInc>(3);
}
