/*
 * Drawing goes to a black image the size of the rectangle, at least 1×1; the destructor ends the
 * painter and copies the image onto the target.
 */
#include "winplayer/playlistwindow/OffscreenDC.h"

OffscreenDC::OffscreenDC(QPainter& target, const QRect& rect)
    : Target(target), Rect(rect), Surface(rect.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32) {
    Surface.fill(Qt::black);
    Paint.begin(&Surface);
    Paint.translate(-rect.topLeft());
}

OffscreenDC::~OffscreenDC() {
    Paint.end();
    if (!Rect.isEmpty()) Target.drawImage(Rect.topLeft(), Surface);
}
