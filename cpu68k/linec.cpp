#include "families.h"

void RegisterLineC() {}
