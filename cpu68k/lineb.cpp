#include "families.h"

void RegisterLineB() {}
