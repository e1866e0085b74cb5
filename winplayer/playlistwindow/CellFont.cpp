/*
 * Picks the largest pixel size of the family whose line height fits the cell, then stretches it so
 * its average character width matches the requested one.
 */
#include "winplayer/playlistwindow/CellFont.h"

#include <QFontMetrics>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

QFont CellFont(const QString& family, int cellHeight, int averageWidth) {
    QFont font(family);
    int pixels = std::max(cellHeight, 1);
    font.setPixelSize(pixels);
    while (pixels > 1 && QFontMetrics(font).height() > cellHeight) font.setPixelSize(--pixels);
    const qreal natural = QFontMetricsF(font).averageCharWidth();
    if (averageWidth > 0 && natural > 0)
        font.setStretch(std::clamp(int(std::lround(100 * averageWidth / natural)), 1, 4000));
    return font;
}
