// Line 2: the long moves to registers, (An) and (An)+.
#include "moves.h"

void RegisterMoveLongs() {
    DefineMoveLine<4, EaDn, EaPostInc>(2);
}
