#include "families.h"

void RegisterStatusMoves() {}
