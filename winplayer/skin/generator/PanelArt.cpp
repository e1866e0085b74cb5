// The window pictures: the main window's body with its display panel, the title strips, the
// play-mode indicators and the slider parts.
#include "SkinArt.h"

#include <QLinearGradient>
#include <QPainter>

namespace skin {
namespace {

constexpr int Width = 336, Height = 139;

} // namespace

void Sunken(QPainter& p, QRect r) {
    p.setPen(BodyDark);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(BodyLight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

QImage WindowBody(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Body);
    QPainter p(&image);
    // Outer edge: a dark outline with a light bevel inside it.
    p.setPen(BodyDark);
    p.drawRect(0, 0, width - 1, height - 1);
    p.setPen(BodyLight);
    p.drawLine(1, 18, 1, height - 3);
    p.setPen(QColor(40, 46, 66));
    p.drawLine(2, height - 2, width - 3, height - 2);
    p.drawLine(width - 2, 18, width - 2, height - 3);
    return image;
}

namespace {

QImage Background() {
    QImage image = WindowBody(Width, Height);
    QPainter p(&image);

    // The display panel with the time on the left and the text lines on the right.
    QRect panel(20, 25, 299, 55);
    p.fillRect(panel.adjusted(1, 1, -1, -1), Panel);
    Sunken(p, panel);
    p.setPen(QColor(26, 40, 56));
    p.drawLine(84, 29, 84, 76);
    p.drawLine(92, 59, 314, 59);
    p.end();

    // Labels printed on the body: under the sliders and the channel toggles.
    DrawSmallText(image, 24 + (52 - SmallTextWidth("SPEED")) / 2, 128, "SPEED", Engraved);
    DrawSmallText(image, 274 + (52 - SmallTextWidth("VOLUME")) / 2, 128, "VOLUME", Engraved);
    const char* channels[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i)
        DrawSmallText(image, 129 + i * 20 + (18 - SmallTextWidth(channels[i])) / 2, 103, channels[i],
                      Engraved);
    return image;
}

} // namespace

QImage TitleStrip(bool active, const QString& name) {
    QImage image(Width, 18, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 0, 18);
    gradient.setColorAt(0, active ? QColor(84, 124, 186) : QColor(92, 98, 118));
    gradient.setColorAt(1, active ? QColor(40, 68, 116) : QColor(58, 63, 80));
    p.fillRect(image.rect(), gradient);
    p.setPen(BodyDark);
    p.drawLine(0, 0, Width - 1, 0);
    p.drawLine(0, 0, 0, 17);
    p.drawLine(Width - 1, 0, Width - 1, 17);
    p.drawLine(0, 17, Width - 1, 17);
    p.setPen(active ? QColor(150, 186, 236) : QColor(130, 136, 156));
    p.drawLine(1, 1, Width - 2, 1);
    p.end();

    // The name in the middle between two grip bands.
    int textWidth = SmallTextWidth(name);
    int x = (Width - textWidth) / 2;
    QColor ink = active ? QColor(236, 242, 255) : QColor(170, 176, 192);
    DrawSmallText(image, x, 3, name, ink);
    QColor grip = active ? QColor(120, 160, 216) : QColor(112, 118, 138);
    QColor gripShadow = active ? QColor(30, 50, 90) : QColor(50, 54, 70);
    for (int y = 6; y <= 12; y += 3) {
        for (auto [from, to] : {std::pair{24, x - 8}, std::pair{x + textWidth + 8, 294}}) {
            for (int px = from; px < to; ++px) {
                image.setPixel(px, y, grip.rgb());
                image.setPixel(px, y + 1, gripShadow.rgb());
            }
        }
    }
    return image;
}

namespace {

// The play-mode indicators printed on the panel.
QImage Indicator(int width, const char* text, const QColor& colour) {
    QImage image(width, 5, QImage::Format_RGB32);
    image.fill(Panel);
    DrawTinyText(image, 0, 0, text, colour);
    return image;
}

// The slider track: a groove across the body, its active copy filled with light.
QImage Channel(bool active) {
    QImage image(52, 11, QImage::Format_RGB32);
    image.fill(Body);
    QPainter p(&image);
    p.setPen(QColor(40, 46, 64));
    p.drawLine(1, 3, 50, 3);
    p.fillRect(1, 4, 50, 3, active ? Lit : QColor(16, 20, 30));
    if (active) p.fillRect(1, 4, 50, 1, QColor(200, 244, 255));
    p.setPen(BodyLight);
    p.drawLine(1, 7, 50, 7);
    p.end();
    return image;
}

QImage Thumb(bool active) {
    QImage image(5, 11, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient face(0, 0, 0, 11);
    face.setColorAt(0, active ? QColor(200, 244, 255) : QColor(222, 228, 240));
    face.setColorAt(1, active ? QColor(70, 170, 224) : QColor(138, 148, 176));
    p.fillRect(image.rect(), face);
    p.setPen(BodyDark);
    p.drawRect(0, 0, 4, 10);
    p.setPen(active ? QColor(30, 90, 130) : QColor(90, 98, 124));
    p.drawLine(2, 3, 2, 7);
    p.end();
    return image;
}

} // namespace

void DrawPanels(const ImageSink& sink) {
    sink(140, Background());
    sink(190, TitleStrip(true, "T I V"));
    sink(189, TitleStrip(false, "T I V"));
    sink(259, Indicator(51, "PLAY ONCE", Lit));
    sink(261, Indicator(51, "LOOP LIST", Lit));
    sink(260, Indicator(51, "LOOP TUNE", Lit));
    sink(264, Indicator(27, "SHUFFLE", Unlit));
    sink(263, Indicator(27, "SHUFFLE", Lit));
    sink(161, Channel(false));
    sink(160, Channel(true));
    sink(162, Thumb(false));
    sink(163, Thumb(true));
}

} // namespace skin
