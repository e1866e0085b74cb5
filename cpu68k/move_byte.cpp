// Line 1: the byte moves.
#include "moves.h"

void RegisterMoveBytes() {
    DefineMoveLine<1>(1);
}
