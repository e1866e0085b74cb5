// The program's icon (bitmap 128 of the skin, see-through where it is magenta).
#pragma once

#include <QIcon>

QIcon ProgramIcon();
