#include "families.h"

void RegisterLine9() {}
