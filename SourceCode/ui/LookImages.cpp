/*
 * Draws the custom controls' images at run time with QPainter rather than loading them from files.
 * knob paints a shaded disc with a highlight, and strip paints a vertical gradient topped by a
 * one-pixel line. lookImage picks the sizes and colours by an exact match on the name and returns
 * a null pixmap for any other name.
 */
#include "LookImages.h"

#include <QLinearGradient>
#include <QPainter>

namespace tarnolux {

namespace {

// A round knob, 15 by 15, lit from above.
QPixmap knob(const QColor& light, const QColor& dark, const QColor& rim) {
    QPixmap pixmap(15, 15);
    // A new QPixmap's contents are undefined, so the corners outside the circle are cleared to
    // transparent first. strip needs no such step because its gradient covers every pixel.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, 15);
    fill.setColorAt(0, light);
    fill.setColorAt(1, dark);
    painter.setPen(QPen(rim, 1));
    painter.setBrush(fill);
    // The half-pixel inset puts the 1-pixel rim on pixel centres, which keeps the whole stroke
    // inside the 15 by 15 image.
    painter.drawEllipse(QRectF(0.5, 0.5, 14, 14));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 150));
    // A half-transparent white oval near the top is the reflection that makes the knob look lit
    // from above.
    painter.drawEllipse(QRectF(4, 2, 7, 4));
    return pixmap;
}

// A vertical gradient strip, tiled across a selected row.
QPixmap strip(int width, int height, const QColor& top, const QColor& bottom, const QColor& line) {
    QPixmap pixmap(width, height);
    QPainter painter(&pixmap);
    QLinearGradient fill(0, 0, 0, height);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    painter.fillRect(pixmap.rect(), fill);
    // The top row is painted over the gradient in the line colour.
    painter.fillRect(0, 0, width, 1, line);
    return pixmap;
}

} // namespace

QPixmap lookImage(const QString& name) {
    if (name == "sliderknobnormal")
        return knob(QColor(250, 250, 250), QColor(170, 170, 170), QColor(110, 110, 110));
    if (name == "sliderknobblue")
        return knob(QColor(190, 220, 255), QColor(40, 110, 220), QColor(20, 60, 140));
    if (name == "highlight_blue.tiff")
        return strip(8, 20, QColor(95, 150, 225), QColor(30, 90, 200), QColor(70, 120, 210));
    if (name == "highlight_grey.tiff")
        return strip(8, 20, QColor(180, 180, 190), QColor(140, 140, 150), QColor(160, 160, 170));
    if (name == "metal_column_header.png") {
        // Brushed body and a darker last line, which becomes the header's bottom edge.
        QPixmap pixmap = strip(16, 18, QColor(238, 238, 238), QColor(196, 196, 196), QColor(250, 250, 250));
        QPainter painter(&pixmap);
        // Row 17 is the last row of the 18-pixel strip.
        painter.fillRect(0, 17, 16, 1, QColor(110, 110, 110));
        return pixmap;
    }
    return {};
}

} // namespace tarnolux
