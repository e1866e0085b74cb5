// The button pictures: a rounded metal face with a glyph, in the four states the bitmap button
// shows (mouse over, normal, pressed, disabled) or its four check states.
#include "SkinArt.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstring>
#include <numbers>

namespace skin {
namespace {

// The first four states are emitted in this order for each button set. The checked states serve
// only the check-mode pictures and the LEDs.
enum class State { Hover, Normal, Pressed, Disabled, CheckedHover, Checked };

// Down states get the dark face and bevel, and their glyph moves one pixel right and down.
bool Down(State state) {
    return state == State::Pressed || state == State::Checked || state == State::CheckedHover;
}

// Normal falls through to the default colour.
QColor GlyphColour(State state) {
    switch (state) {
    case State::Hover:
    case State::Pressed:
    case State::CheckedHover:
        return Lit;
    case State::Checked:
        return QColor(96, 200, 236);
    case State::Disabled:
        return QColor(108, 116, 140);
    default:
        return QColor(226, 232, 244);
    }
}

using Glyph = void (*)(QPainter& painter, QPointF centre, QColor colour, State state);

void Face(QPainter& painter, QSizeF size, qreal radius, State state) {
    // The face is inset by half a pixel so the antialiased one-pixel outline lands on pixel
    // centres.
    QRectF face(0.5, 0.5, size.width() - 1, size.height() - 1);
    QLinearGradient gradient(0, 0, 0, size.height());
    switch (state) {
    case State::Hover:
        gradient.setColorAt(0, QColor(128, 142, 180));
        gradient.setColorAt(1, QColor(80, 91, 124));
        break;
    case State::Normal:
        gradient.setColorAt(0, QColor(108, 120, 156));
        gradient.setColorAt(1, QColor(66, 75, 104));
        break;
    case State::Disabled:
        gradient.setColorAt(0, QColor(78, 86, 112));
        gradient.setColorAt(1, QColor(66, 74, 98));
        break;
    default: // pressed and checked: lit from below, as if pushed in
        gradient.setColorAt(0, QColor(38, 44, 62));
        gradient.setColorAt(1, QColor(72, 82, 112));
        break;
    }
    painter.setPen(QPen(BodyDark, 1));
    painter.setBrush(gradient);
    painter.drawRoundedRect(face, radius, radius);
    // Disabled faces have no bevel.
    if (state == State::Disabled) return;
    // A one-pixel bevel inside the outline: light on top when raised, dark when pushed in.
    QColor bevel =
        Down(state) ? QColor(20, 24, 34, 200) : QColor(190, 202, 232, state == State::Hover ? 200 : 140);
    painter.setPen(QPen(bevel, 1));
    painter.setBrush(Qt::NoBrush);
    // The bevel runs only along the top edge, between the rounded corners, one pixel inside the
    // outline.
    painter.drawLine(QPointF(radius, 1.5), QPointF(size.width() - radius, 1.5));
}

QImage Button(QSize size, qreal radius, State state, Glyph glyph) {
    QImage image = Canvas(size.width(), size.height());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    Face(painter, size, radius, state);
    QPointF centre(size.width() / 2.0, size.height() / 2.0);
    if (Down(state)) centre += QPointF(1, 1);
    // With the pen off, filled glyphs have no outline. Glyphs that draw lines set their own pen
    // and switch it off again when done.
    painter.setPen(Qt::NoPen);
    glyph(painter, centre, GlyphColour(state), state);
    // The painter is ended before the image is passed on, so all painting is finished first.
    painter.end();
    return Flatten(image, Body);
}

void Triangle(QPainter& painter, QPointF a, QPointF b, QPointF c, QColor colour) {
    painter.setBrush(colour);
    painter.drawPolygon(QPolygonF({a, b, c}));
}

void Play(QPainter& p, QPointF c, QColor colour, State) {
    // This is a right-pointing triangle 9 wide and 11 tall, with its tip 5.5 to the right of the
    // centre.
    Triangle(p, c + QPointF(-3.5, -5.5), c + QPointF(-3.5, 5.5), c + QPointF(5.5, 0), colour);
}

void Pause(QPainter& p, QPointF c, QColor colour, State) {
    p.setBrush(colour);
    p.drawRect(QRectF(c.x() - 4.5, c.y() - 5, 3, 10));
    p.drawRect(QRectF(c.x() + 1.5, c.y() - 5, 3, 10));
}

void Stop(QPainter& p, QPointF c, QColor colour, State) {
    p.setBrush(colour);
    p.drawRect(QRectF(c.x() - 4.5, c.y() - 4.5, 9, 9));
}

void Prev(QPainter& p, QPointF c, QColor colour, State) {
    p.setBrush(colour);
    p.drawRect(QRectF(c.x() - 5.5, c.y() - 5, 2, 10));
    Triangle(p, c + QPointF(5, -5), c + QPointF(5, 5), c + QPointF(-3.5, 0), colour);
}

void Next(QPainter& p, QPointF c, QColor colour, State) {
    p.setBrush(colour);
    p.drawRect(QRectF(c.x() + 3.5, c.y() - 5, 2, 10));
    Triangle(p, c + QPointF(-5, -5), c + QPointF(-5, 5), c + QPointF(3.5, 0), colour);
}

void Record(QPainter& p, QPointF c, QColor, State state) {
    // Record ignores the passed colour and picks its red from the state: dull when disabled, plain
    // when normal, and brighter in every other state.
    QColor red = state == State::Disabled ? QColor(118, 86, 96)
                 : state == State::Normal ? QColor(214, 58, 58)
                                          : QColor(255, 96, 88);
    // The gradient's focus is offset up and left of the centre, putting the highlight in that
    // corner.
    QRadialGradient gradient(c + QPointF(-1.5, -1.5), 6);
    gradient.setColorAt(0, red.lighter(140));
    gradient.setColorAt(1, red);
    p.setBrush(gradient);
    p.drawEllipse(c, 4.5, 4.5);
}

void Eject(QPainter& p, QPointF c, QColor colour, State) {
    Triangle(p, c + QPointF(-5, 1), c + QPointF(5, 1), c + QPointF(0, -5), colour);
    // The bar uses the brush that Triangle left on the painter.
    p.drawRect(QRectF(c.x() - 5, c.y() + 3, 10, 2));
}

void ArrowHead(QPainter& p, QPointF tip, qreal angle, QColor colour) {
    // Returns the point at angle a and distance r from the tip.
    auto at = [&](qreal a, qreal r) { return tip + QPointF(std::cos(a) * r, std::sin(a) * r); };
    // The two back corners lie 2.6 radians either side of the angle, so the head points in the
    // direction of the angle. For example, angle 0 points right.
    Triangle(p, tip, at(angle + 2.6, 4), at(angle - 2.6, 4), colour);
}

void Loop(QPainter& p, QPointF c, QColor colour, State) {
    p.setPen(QPen(colour, 1.8));
    p.setBrush(Qt::NoBrush);
    QRectF ring(c.x() - 5, c.y() - 4, 10, 8);
    // Qt arc angles are in sixteenths of a degree. The arc starts at 100 degrees and runs 290
    // degrees, leaving a gap at the top where the arrowhead sits.
    p.drawArc(ring, 100 * 16, 290 * 16);
    p.setPen(Qt::NoPen);
    ArrowHead(p, QPointF(c.x() - 1, c.y() - 4), 0, colour);
}

void Shuffle(QPainter& p, QPointF c, QColor colour, State) {
    p.setPen(QPen(colour, 1.6));
    p.setBrush(Qt::NoBrush);
    // Two crossing paths run from left to right, and each ends under one of the arrowheads drawn
    // below.
    p.drawLine(c + QPointF(-6, -3.5), c + QPointF(-3, -3.5));
    p.drawLine(c + QPointF(-3, -3.5), c + QPointF(2, 3.5));
    p.drawLine(c + QPointF(2, 3.5), c + QPointF(4, 3.5));
    p.drawLine(c + QPointF(-6, 3.5), c + QPointF(-3, 3.5));
    p.drawLine(c + QPointF(-3, 3.5), c + QPointF(2, -3.5));
    p.drawLine(c + QPointF(2, -3.5), c + QPointF(4, -3.5));
    p.setPen(Qt::NoPen);
    ArrowHead(p, c + QPointF(6.5, -3.5), 0, colour);
    ArrowHead(p, c + QPointF(6.5, 3.5), 0, colour);
}

void HeaderInfo(QPainter& p, QPointF c, QColor colour, State) {
    p.setPen(QPen(colour, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(c.x() - 4.5, c.y() - 5.5, 9, 11));
    for (int line = 0; line < 3; ++line)
        p.drawLine(QPointF(c.x() - 2.5, c.y() - 2.5 + line * 2.5),
                   QPointF(c.x() + 2.5, c.y() - 2.5 + line * 2.5));
    p.setPen(Qt::NoPen);
}

void Setup(QPainter& p, QPointF c, QColor colour, State) {
    QPainterPath gear;
    // Odd-even filling makes the centre circle cut a hole through the gear.
    gear.setFillRule(Qt::OddEvenFill);
    constexpr int Teeth = 8;
    QPolygonF outline;
    for (int i = 0; i < Teeth * 2; ++i) {
        // Sixteen steps of pi/8 alternate between tooth tips at radius 6 and gaps at radius 4.4.
        // Each step adds two points spread 0.45 of a step apart.
        qreal angle = i * std::numbers::pi / Teeth, wide = std::numbers::pi / Teeth * 0.45;
        qreal r = i % 2 == 0 ? 6.0 : 4.4;
        outline << c + QPointF(std::cos(angle - wide) * r, std::sin(angle - wide) * r)
                << c + QPointF(std::cos(angle + wide) * r, std::sin(angle + wide) * r);
    }
    gear.addPolygon(outline);
    gear.addEllipse(c, 1.8, 1.8);
    p.setBrush(colour);
    p.drawPath(gear);
}

void Playlist(QPainter& p, QPointF c, QColor colour, State) {
    p.setBrush(colour);
    for (int row = -1; row <= 1; ++row) {
        p.drawRect(QRectF(c.x() - 5.5, c.y() - 1 + row * 3.5, 2, 2));
        p.drawRect(QRectF(c.x() - 2, c.y() - 0.75 + row * 3.5, 7.5, 1.5));
    }
}

// The blink phase of Pause and Record: the lit face alone.
void Blank(QPainter&, QPointF, QColor, State) {}

// The playlist window's menu buttons: a face with its name in the small font.
QImage LabelButton(State state, const char* label) {
    // The face is 48 by 14 with corner radius 4 and no glyph. The label is then centred across it
    // and moves one pixel right and down when pushed.
    QImage image = Button(QSize(48, 14), 4, state, Blank);
    const int shift = Down(state) ? 1 : 0;
    DrawSmallText(image, (48 - SmallTextWidth(label)) / 2 + shift, 2 + shift, label, GlyphColour(state));
    return image;
}

// The program's icon: a note on the player's body.
QImage ProgramIcon() {
    QImage image = Canvas(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient face(0, 0, 0, 32);
    face.setColorAt(0, BodyLight);
    face.setColorAt(1, Body);
    p.setPen(QPen(BodyDark, 1.5));
    p.setBrush(face);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(Lit);
    p.drawEllipse(QPointF(12, 22), 4.5, 3.5);
    p.drawRect(QRectF(15, 7, 2, 15));
    Triangle(p, QPointF(17, 7), QPointF(24, 11), QPointF(17, 13), Lit);
    p.end();
    return Flatten(image, Body);
}

// The channel toggles: a round LED in a bezel, lit while checked.
QImage Led(State state) {
    QImage image = Canvas(18, 18);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPointF c(9, 9);
    // Both hover states light the bezel, and both checked states light the lamp.
    bool hover = state == State::Hover || state == State::CheckedHover;
    bool on = state == State::Checked || state == State::CheckedHover;
    QLinearGradient bezel(0, 0, 0, 18);
    bezel.setColorAt(0, hover ? QColor(150, 164, 204) : QColor(112, 124, 160));
    bezel.setColorAt(1, QColor(40, 46, 66));
    p.setPen(QPen(BodyDark, 1));
    p.setBrush(bezel);
    p.drawEllipse(c, 8.3, 8.3);
    QRadialGradient lamp(c + QPointF(-1.5, -1.5), 6);
    lamp.setColorAt(0, on ? QColor(200, 255, 210) : QColor(60, 96, 72));
    lamp.setColorAt(0.5, on ? QColor(90, 236, 120) : QColor(34, 66, 46));
    lamp.setColorAt(1, on ? QColor(40, 160, 70) : QColor(22, 44, 32));
    p.setBrush(lamp);
    p.drawEllipse(c, 5, 5);
    p.end();
    return Flatten(image, Body);
}

// The small title-bar buttons (10 x 11), drawn pixel by pixel.
QImage TitleButton(const char* glyph, bool hover, bool activeWindow) {
    QImage image = Canvas(10, 11);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient face(0, 0, 0, 11);
    // A button in an inactive window ignores hover.
    QColor top = !activeWindow ? QColor(96, 102, 122) : hover ? QColor(150, 190, 240) : QColor(112, 146, 196);
    face.setColorAt(0, top);
    face.setColorAt(1, top.darker(150));
    p.setPen(QPen(BodyDark, 1));
    p.setBrush(face);
    p.drawRoundedRect(QRectF(0.5, 0.5, 9, 10), 2.5, 2.5);
    p.end();
    QImage flat = Flatten(image, QColor(56, 88, 140));
    // The pattern's width is its text up to the first space. For example, a six-character first
    // row starts at x 2 of the 10.
    int width = static_cast<int>(std::strcspn(glyph, " "));
    DrawPattern(flat, (10 - width) / 2, 2, glyph, hover ? QColor(255, 255, 255) : QColor(226, 232, 244));
    return flat;
}

} // namespace

void DrawButtons(const ImageSink& sink) {
    struct Set {
        Glyph glyph;
        QSize size;
        int hover, normal, pressed, disabled; // 0: the set has no such picture
    };
    const QSize transport(24, 23), mode(22, 22);
    const Set sets[] = {
        {Prev, transport, 211, 210, 209, 216},  {Next, transport, 208, 207, 206, 213},
        {Stop, transport, 202, 201, 200, 212},  {Play, transport, 197, 198, 199, 215},
        {Pause, transport, 205, 204, 203, 214}, {Record, transport, 248, 250, 251, 249},
        {Loop, mode, 226, 227, 228, 0},         {Shuffle, mode, 232, 230, 231, 0},
        {HeaderInfo, mode, 265, 267, 268, 266}, {Eject, mode, 156, 218, 219, 0},
        {Setup, mode, 223, 224, 225, 0},
    };
    // Each set yields three pictures, plus a disabled one when its id is not 0.
    for (const Set& set : sets) {
        sink(set.hover, Button(set.size, 4, State::Hover, set.glyph));
        sink(set.normal, Button(set.size, 4, State::Normal, set.glyph));
        sink(set.pressed, Button(set.size, 4, State::Pressed, set.glyph));
        if (set.disabled != 0) sink(set.disabled, Button(set.size, 4, State::Disabled, set.glyph));
    }
    // Check-mode sets: unchecked under the mouse, unchecked, checked under the mouse, checked.
    sink(233, Button(mode, 4, State::Hover, Playlist));
    sink(221, Button(mode, 4, State::Normal, Playlist));
    sink(222, Button(mode, 4, State::CheckedHover, Playlist));
    sink(220, Button(mode, 4, State::Checked, Playlist));
    // The blank transport faces have only hover and pressed pictures.
    sink(252, Button(transport, 4, State::Hover, Blank));
    sink(254, Button(transport, 4, State::Pressed, Blank));
    // Add, Delete, Edit, Playlist: mouse over, normal, pressed.
    int id = 234;
    for (const char* label : {"ADD", "DELETE", "EDIT", "LIST"})
        for (State state : {State::Hover, State::Normal, State::Pressed})
            sink(id++, LabelButton(state, label));
    sink(128, ProgramIcon());
    sink(186, Led(State::Hover));
    sink(185, Led(State::Normal));
    sink(184, Led(State::CheckedHover));
    sink(187, Led(State::Checked));

    const char* about = ".##. .... ###. .##. .##. .##. ####";
    const char* minimize = "...... ...... ...... ...... ...... ###### ######";
    const char* close = "#....# .#..#. ..##.. ..##.. .#..#. #....#";
    struct Title {
        const char* glyph;
        int hover, normal, inactive;
    };
    // Each title button gets three pictures: hover, normal in an active window, and normal in an
    // inactive one.
    for (const Title& title :
         {Title{about, 150, 149, 192}, Title{minimize, 154, 153, 193}, Title{close, 152, 151, 194}}) {
        sink(title.hover, TitleButton(title.glyph, true, true));
        sink(title.normal, TitleButton(title.glyph, false, true));
        sink(title.inactive, TitleButton(title.glyph, false, false));
    }
}

} // namespace skin
