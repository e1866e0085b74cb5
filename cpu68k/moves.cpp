#include "families.h"

void RegisterMoves() {}
