/*
 * Makes the images shown while dragging. A count badge is a white number on a red rounded
 * background whose width depends on the digit count. moduleIcon takes the style's file icon, or
 * draws a plain page when the style gives none, and brings it to 64 by 64. composeDragImage pads
 * the image by 10 pixels on each axis, then adds a translucent frame for one file or overlays a
 * badge made by createBadgeWithNumber for several.
 */
#include "DragImage.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace tarnolux {

namespace {

constexpr int BadgeHeight = 22;

// The badge backgrounds: one width each for 1-2, 3, 4 and 5 or more digits.
QImage badgeBackground(int width) {
    QImage image(width, BadgeHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(QColor(214, 38, 38));
    // The rectangle is inset by half the 1.5-pixel pen, so the white outline is not clipped at the
    // image edges.
    painter.drawRoundedRect(QRectF(0.75, 0.75, width - 1.5, BadgeHeight - 1.5), 10, 10);
    return image;
}

} // namespace

QImage KVBadge::createBadgeWithNumber(int number) {
    if (number == 0) return {};
    const QString text = QString::number(number);
    const int digits = int(text.size());
    // For example, 123 has 3 digits, so the width is 34 and the text starts at x 8. 7 gives width
    // 26 with the text at x 10, and 45 gives width 26 at x 6.
    const int width = digits <= 2 ? 26 : digits == 3 ? 34 : digits == 4 ? 40 : 46;
    const int x = digits == 1 ? 10 : digits == 2 ? 6 : 8;
    QImage badge = badgeBackground(width);
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPixelSize(10);
    QPainter painter(&badge);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The text's line sits 7 pixels above the bottom.
    painter.drawText(QPointF(x, BadgeHeight - 7 - QFontMetrics(font).descent()), text);
    return badge;
}

QImage moduleIcon() {
    QImage icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon).pixmap(64, 64).toImage();
    if (icon.isNull()) {
        icon = QImage(64, 64, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
        QPainter painter(&icon);
        painter.setPen(Qt::darkGray);
        painter.setBrush(Qt::white);
        painter.drawRect(12, 4, 40, 56);
    }
    // The result is scaled to exactly 64 by 64, whatever size the style returned, and converted to
    // the same format as the drag canvas.
    return icon.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage composeDragImage(const QImage& source, int files, const QImage& badge) {
    const QImage image = files >= 2 ? moduleIcon() : source;
    const int w = image.width(), h = image.height();
    QImage result(w + 10, h + 10, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    // Placed as on a canvas whose origin is the bottom-left corner.
    if (files == 1) {
        QPainterPath frame;
        // For a 64 by 64 image the canvas is 74 high, so the frame is (1, 10, 63, 63): 4 pixels
        // left of and 5 below the image drawn at (5, 5).
        frame.addRoundedRect(QRectF(1, result.height() - h, w - 1, h - 1), 1, 1);
        painter.fillPath(frame, QColor(0, 0, 0, 38));
        painter.setPen(QPen(Qt::black, 1));
        painter.drawPath(frame);
    }
    painter.drawImage(5, 5, image);
    if (files >= 2 && !badge.isNull()) {
        painter.setOpacity(0.75);
        // With a 64-pixel icon and a 26-wide badge, this puts the badge at (38, 51), overlapping
        // the icon's lower right.
        painter.drawImage(w - badge.width(), result.height() - 1 - badge.height(), badge);
    }
    return result;
}

} // namespace tarnolux
