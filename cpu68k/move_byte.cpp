// Line 1: the byte moves to registers, (An) and (An)+.
#include "moves.h"

void RegisterMoveBytes() {
    DefineMoveLine<1, EaDn, EaPostInc>(1);
}
