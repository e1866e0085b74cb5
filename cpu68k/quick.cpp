#include "families.h"

void RegisterQuick() {}
