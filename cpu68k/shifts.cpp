#include "families.h"

void RegisterShifts() {}
