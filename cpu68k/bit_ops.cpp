#include "families.h"

void RegisterBitOps() {}
