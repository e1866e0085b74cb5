#include "families.h"

void RegisterLineD() {}
