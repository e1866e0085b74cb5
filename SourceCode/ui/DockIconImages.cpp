// The five built-in icon sets, drawn at 128 by 128.

#include "TRNDockController.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <map>

namespace tarnolux {

namespace {

// An eighth note with its stem up, head centred at (x, y).
void drawNote(QPainter& p, double x, double y, double size, const QColor& colour) {
    // Only the head is drawn inside save and restore with the rotation, so the stem and flag are
    // placed in unrotated coordinates. For example, size 12 at (30, 40) puts the stem at x 37.2
    // from y 38.8 up to 11.2, and the flag ends at (44.6, 19.6).
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.translate(x, y);
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), size * 0.6, size * 0.42);
    p.restore();
    p.setPen(QPen(colour, size * 0.18, Qt::SolidLine, Qt::FlatCap));
    const double stem = x + size * 0.52;
    p.drawLine(QPointF(stem, y - size * 0.1), QPointF(stem, y - size * 2.4));
    p.drawLine(QPointF(stem, y - size * 2.4), QPointF(stem + size * 0.7, y - size * 1.7));
}

// A loudspeaker cone seen from the front: rim, membrane rings and dust cap.
void drawMembrane(QPainter& p, QPointF centre, double radius, const QColor& tint) {
    // The rim runs from a lightened tint at the centre, to the plain tint at 80 percent of the
    // radius, to a dark edge. The membrane rings and dust cap are drawn over it in that order.
    QRadialGradient rim(centre, radius);
    rim.setColorAt(0.0, tint.lighter(160));
    rim.setColorAt(0.8, tint);
    rim.setColorAt(1.0, tint.darker(250));
    p.setPen(QPen(QColor(30, 30, 30), 3));
    p.setBrush(rim);
    p.drawEllipse(centre, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(tint.darker(180), 2));
    // Two thin rings at 75 and 55 percent of the radius, outline only, since the brush was cleared
    // just before.
    for (double r : {0.75, 0.55}) p.drawEllipse(centre, radius * r, radius * r);
    // The cap's gradient centre is shifted up and left by 8 percent of the radius, so the lighter
    // side faces the top left. The cap itself is 28 percent of the radius.
    QRadialGradient cap(centre - QPointF(radius * 0.08, radius * 0.08), radius * 0.3);
    cap.setColorAt(0, QColor(90, 90, 90));
    cap.setColorAt(1, QColor(10, 10, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(cap);
    p.drawEllipse(centre, radius * 0.28, radius * 0.28);
}

// A glossy ball with a speaker in it.
void drawBall(QPainter& p, bool rings) {
    // The body gradient is centred above and left of the ball's centre (64, 64), which gives the
    // lit side.
    QRadialGradient body(QPointF(48, 44), 80);
    body.setColorAt(0, QColor(120, 170, 255));
    body.setColorAt(1, QColor(10, 40, 120));
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawEllipse(QPointF(64, 64), 58, 58);
    drawMembrane(p, QPointF(64, 70), 30, QColor(170, 170, 180));
    if (rings) {
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 3; ++i) {
            p.setPen(QPen(QColor(255, 255, 255, 160 - i * 40), 3));
            // Each ring grows by 8 pixels per side around the membrane centre (64, 70). Ring 0 is
            // (26, 32, 76, 76) and ring 2 is (10, 16, 108, 108), with alpha 160, 120 and 80.
            // Angles are in sixteenths of a degree, so each arc starts at 20 degrees and spans 50.
            p.drawArc(QRectF(64 - 38 - i * 8, 70 - 38 - i * 8, 76 + i * 16, 76 + i * 16), 20 * 16, 50 * 16);
        }
    }
    // The gloss is painted last so it lies over the body, the membrane and any rings.
    QLinearGradient gloss(QPointF(64, 8), QPointF(64, 60));
    gloss.setColorAt(0, QColor(255, 255, 255, 200));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gloss);
    p.drawEllipse(QRectF(28, 10, 72, 40));
}

void membranNotes(QPainter& p) {
    drawMembrane(p, QPointF(64, 70), 52, QColor(200, 200, 210));
    drawNote(p, 30, 40, 12, QColor(230, 60, 40));
    drawNote(p, 92, 30, 10, QColor(40, 120, 220));
}

void speakerBall(QPainter& p) {
    drawBall(p, false);
}
void speakerBallComplex(QPainter& p) {
    drawBall(p, true);
}

void iconOld(QPainter& p) {
    QLinearGradient plate(QPointF(0, 8), QPointF(0, 120));
    plate.setColorAt(0, QColor(250, 220, 120));
    plate.setColorAt(1, QColor(200, 120, 30));
    p.setPen(QPen(QColor(90, 50, 10), 4));
    p.setBrush(plate);
    p.drawRoundedRect(QRectF(10, 10, 108, 108), 18, 18);
    QFont font("Sans");
    font.setBold(true);
    font.setPixelSize(84);
    p.setFont(font);
    p.setPen(QColor(90, 50, 10));
    p.drawText(QRectF(10, 10, 108, 108), Qt::AlignCenter, "T");
}

void altIcon(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(25, 28, 40));
    p.drawRoundedRect(QRectF(8, 8, 112, 112), 22, 22);
    QPainterPath wave;
    wave.moveTo(16, 64);
    // t runs from 0 to 1 over x 16 to 112 in steps of 4, and the sine covers 2.5 periods. The
    // amplitude falls from 36 at the left to 14.4 at x 112.
    for (int x = 16; x <= 112; x += 4) {
        const double t = (x - 16) / 96.0;
        wave.lineTo(x, 64 - 36 * std::sin(t * 6.2832 * 2.5) * (1 - t * 0.6));
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(80, 230, 140), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(wave);
}

} // namespace

QImage builtInDockImage(const std::string& name) {
    // Built once. The keys are the names callers pass in, each mapped to the function that paints
    // that set.
    static const std::map<std::string, void (*)(QPainter&)> painters = {
        {"membran_notes.icns", membranNotes},
        {"speakerball.icns", speakerBall},
        {"speakerball_complex.icns", speakerBallComplex},
        {"icon_old.icns", iconOld},
        {"alt_icon.icns", altIcon}};
    const auto found = painters.find(name);
    // A name not in the map gives a null image, which callers take to mean that it is not a
    // built-in set.
    if (found == painters.end()) return {};
    // The image is filled with transparency first, so whatever a painter leaves untouched stays
    // see-through in the icon.
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    found->second(painter);
    return image;
}

} // namespace tarnolux
