#pragma once

// The images a drag out of the playlist table shows: the dragged row framed for one file, the
// module icon with a count badge for several.

#include <QImage>

namespace tarnolux {

class KVBadge {
  public:
    // A white count on a red badge whose width follows the number of digits; a null image for 0.
    static QImage createBadgeWithNumber(int number);
};

// The module document icon, 64 by 64.
QImage moduleIcon();

// The drag image for that many files: 10 pixels larger than image on each axis, image at (5, 5);
// one file gets a translucent frame, several files the badge at the image's right edge, one
// pixel above the bottom, dissolved at 75 percent. For two or more files image is the module icon.
QImage composeDragImage(const QImage& image, int files, const QImage& badge);

} // namespace tarnolux
