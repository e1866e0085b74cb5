// Paints without flicker: drawing goes to an off-screen picture of a rectangle, which is copied
// to the target in one step when the object goes away.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>

class OffscreenDC {
  public:
    // The painter draws in the target's coordinates.
    OffscreenDC(QPainter& target, const QRect& rect);
    ~OffscreenDC();
    OffscreenDC(const OffscreenDC&) = delete;
    OffscreenDC& operator=(const OffscreenDC&) = delete;

    QPainter& Painter() { return Paint; }

  private:
    QPainter& Target;
    QRect Rect;
    QImage Surface;
    QPainter Paint;
};
