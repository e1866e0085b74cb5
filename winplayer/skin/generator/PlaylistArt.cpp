// The playlist window's pictures: its body, title strips, the list header's pieces and the
// parts of the two scroll bars.
#include "SkinArt.h"

#include <QLinearGradient>
#include <QPainter>

namespace skin {
namespace {

constexpr int Width = 336, Height = 271;

QImage Background() {
    QImage image = WindowBody(Width, Height);
    QPainter p(&image);
    // A sunken well around the list and its two bars.
    const QRect well(7, 21, 320, 224);
    p.fillRect(well.adjusted(1, 1, -1, -1), QColor(40, 40, 40));
    Sunken(p, well);
    return image;
}

// The header's strip: light metal, so that its dark text stands out.
QColor HeaderShade(int y) {
    const int level = 206 - y * 5;
    return QColor(level, level + 2, level - 12);
}

QImage HeaderPiece(int width, const QColor& left, const QColor& right) {
    QImage image(width, 12, QImage::Format_RGB32);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < width; ++x) image.setPixel(x, y, HeaderShade(y).rgb());
        image.setPixel(0, y, left.rgb());
        if (width > 1) image.setPixel(width - 1, y, right.rgb());
    }
    return image;
}

// Scroll-bar pieces share one look: a raised metal face with a dark outline.
QImage Face(int width, int height, bool horizontal, bool thumb) {
    QImage image = Canvas(width, height);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, horizontal ? 0 : width, horizontal ? height : 0);
    gradient.setColorAt(0, thumb ? QColor(170, 182, 214) : QColor(128, 142, 180));
    gradient.setColorAt(1, thumb ? QColor(96, 108, 144) : QColor(72, 82, 112));
    p.setPen(QPen(BodyDark, 1));
    p.setBrush(gradient);
    p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 3, 3);
    return image;
}

// An arrow button pointing in the given direction (0 left, 1 right, 2 up, 3 down).
QImage Arrow(int width, int height, int direction) {
    QImage image = Face(width, height, direction < 2, false);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(226, 232, 244));
    const QPointF c(width / 2.0, height / 2.0);
    const qreal s = 3.5;
    QPolygonF shape;
    switch (direction) {
    case 0:
        shape << c + QPointF(-s, 0) << c + QPointF(s, -s) << c + QPointF(s, s);
        break;
    case 1:
        shape << c + QPointF(s, 0) << c + QPointF(-s, -s) << c + QPointF(-s, s);
        break;
    case 2:
        shape << c + QPointF(0, -s) << c + QPointF(-s, s) << c + QPointF(s, s);
        break;
    default:
        shape << c + QPointF(0, s) << c + QPointF(-s, -s) << c + QPointF(s, -s);
        break;
    }
    p.drawPolygon(shape);
    p.end();
    return Flatten(image, Body);
}

QImage Thumb(int width, int height, bool horizontal) {
    QImage image = Face(width, height, horizontal, true);
    QPainter p(&image);
    p.setPen(QColor(60, 68, 96));
    const int cx = width / 2, cy = height / 2;
    for (int i = -2; i <= 2; i += 2) {
        if (horizontal)
            p.drawLine(cx + i, cy - 2, cx + i, cy + 2);
        else
            p.drawLine(cx - 2, cy + i, cx + 2, cy + i);
    }
    p.end();
    return Flatten(image, Body);
}

// The groove the thumb runs in, one pixel long, stretched by the bar.
QImage Track(bool horizontal) {
    QImage image(horizontal ? 1 : 12, horizontal ? 12 : 1, QImage::Format_RGB32);
    for (int i = 0; i < 12; ++i) {
        const QColor shade = i == 0 ? BodyDark : i == 11 ? BodyLight : QColor(30, 34, 48);
        image.setPixel(horizontal ? 0 : i, horizontal ? i : 0, shade.rgb());
    }
    return image;
}

QImage Cap(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Body);
    return image;
}

} // namespace

void DrawPlaylistArt(const ImageSink& sink) {
    sink(143, Background());
    sink(195, TitleStrip(true, "P L A Y L I S T"));
    sink(196, TitleStrip(false, "P L A Y L I S T"));
    sink(145, HeaderPiece(2, QColor(120, 122, 110), QColor(60, 60, 56)));
    sink(146, HeaderPiece(1, HeaderShade(0), HeaderShade(0)));
    sink(147, HeaderPiece(2, QColor(238, 240, 228), QColor(150, 152, 140)));
    sink(148, Arrow(26, 12, 0));
    sink(164, Track(true));
    sink(157, Arrow(26, 12, 1));
    sink(168, Thumb(26, 12, true));
    sink(172, Cap(12, 11));
    sink(144, Arrow(12, 26, 2));
    sink(175, Track(false));
    sink(174, Arrow(12, 26, 3));
    sink(173, Cap(11, 11));
    sink(176, Thumb(12, 26, false));
}

} // namespace skin
