#include "families.h"

void RegisterControl() {}
