// Line 2: the long moves.
#include "moves.h"

void RegisterMoveLongs() {
    DefineMoveLine<4>(2);
}
