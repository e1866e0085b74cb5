#include "families.h"

void RegisterImmediate() {}
