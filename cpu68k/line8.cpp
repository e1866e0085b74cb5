#include "families.h"

void RegisterLine8() {}
