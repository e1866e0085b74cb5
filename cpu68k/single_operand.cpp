#include "families.h"

void RegisterSingleOperand() {}
