#include "families.h"

void RegisterMovemPea() {}
