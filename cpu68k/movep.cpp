#include "families.h"

void RegisterMovep() {}
