// MOVE.B, MOVE.W, MOVE.L, MOVEA.W and MOVEA.L: each line is built in its own unit.
#include "families.h"
#include "moves.h"

void RegisterMoves() {
    RegisterMoveBytes();
    RegisterMoveWords();
    RegisterMoveLongs();
    RegisterMoveBytesToMemory();
    RegisterMoveWordsToMemory();
    RegisterMoveLongsToMemory();
}
