#pragma once

// The images of the custom controls, drawn here rather than shipped: "sliderknobnormal",
// "sliderknobblue", "highlight_blue.tiff", "highlight_grey.tiff" and "metal_column_header.png".

#include <QPixmap>
#include <QString>

namespace tarnolux {

// A null pixmap for a name not listed above.
QPixmap lookImage(const QString& name);

} // namespace tarnolux
