// Fonts by the size the skin was laid out for: a line height (ascent plus descent) and an average
// character width in pixels. Our fonts taken at that nominal size run taller and wider than the
// narrow fonts the layout expects, and their texts no longer fit the columns.
#pragma once

#include <QFont>

// The largest pixel size whose lines are at most cellHeight high, narrowed (or widened) so that
// the average character is averageWidth wide.
QFont CellFont(const QString& family, int cellHeight, int averageWidth);
