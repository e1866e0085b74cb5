#include "families.h"

void RegisterJumps() {}
