// How a SkinButton draws itself: background, border, image and caption, in that order, into an
// off-screen picture.
#include "winplayer/skin/SkinButton.h"

#include <QPainter>

// A check button counts as pressed while held or checked. Any other button counts as pressed while
// held or while MenuShown is set.
bool SkinButton::IsPressed() const {
    if (CheckMode) return isDown() || isChecked();
    return isDown() || MenuShown;
}

// For plain buttons, the slots are 0 hover, 1 normal, 2 pressed and 3 disabled. Each later test
// overrides the earlier ones, so disabled beats pressed and pressed beats hover. Check buttons use
// 0/1 for unchecked with and without hover, and 2/3 for checked. An empty slot yields -1. For
// example, a plain button that is hovered and held goes from 0 to 2.
int SkinButton::ImageIndex() const {
    int index;
    if (CheckMode) {
        index = IsPressed() ? (Hover ? 2 : 3) : (Hover ? 0 : 1);
    } else {
        index = 1;
        if (Hover) index = 0;
        if (IsPressed()) index = 2;
        if (!isEnabled()) index = 3;
    }
    return Images[index].Bitmap.IsNull() ? -1 : index;
}

void SkinButton::DrawBackground(QPainter& painter, bool pressed) const {
    // A transparent button with a background image copies the part of that image under its
    // geometry (its rectangle in the parent) and skips the colour fill entirely.
    if (Transparent && Background != nullptr) {
        painter.drawImage(QPoint(0, 0), *Background, geometry());
        return;
    }
    QColor colour = Hover || pressed ? HoverBack : hasFocus() ? FocusBack : NormalBack;
    painter.fillRect(rect(), colour);
}

void SkinButton::DrawBorder(QPainter& painter, bool pressed) const {
    // A border is drawn only when DrawBorderOn is set and the button is pressed or hovered.
    // Pressing swaps the light and dark edges so the button looks sunk.
    if (!DrawBorderOn || (!pressed && !Hover)) return;
    QColor light = palette().color(QPalette::Light), shadow = palette().color(QPalette::Dark);
    QColor topLeft = pressed ? shadow : light, bottomRight = pressed ? light : shadow;
    // The rectangle is shrunk by one pixel so the right and bottom lines fall inside the widget.
    QRect r = rect().adjusted(0, 0, -1, -1);
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

void SkinButton::DrawBitmap(QPainter& painter, bool pressed) const {
    int index = ImageIndex();
    // An empty slot 0 suppresses all images, even when the slot chosen for the current state holds
    // one.
    if (Images[0].Bitmap.IsNull() || index < 0) return;
    const SkinBitmap& bitmap = Images[index].Bitmap;
    QPoint at = text().isEmpty() ? QPoint((width() - bitmap.Width()) / 2, (height() - bitmap.Height()) / 2)
                                 : QPoint(HorizontalMargin, (height() - bitmap.Height()) / 2);
    // Only plain buttons move by PressShift when pressed; a check button's image stays put.
    // DrawCaption applies the same shift so image and caption move together.
    if (!CheckMode && pressed) at += PressShift;
    painter.drawImage(at, bitmap.Masked);
}

void SkinButton::DrawCaption(QPainter& painter, bool pressed) const {
    if (text().isEmpty()) return;
    QRect area = rect().adjusted(HorizontalMargin, VerticalMargin, -HorizontalMargin, -VerticalMargin);
    // With an image in slot 0, the caption area starts right of that image's width plus the
    // margin.
    if (!Images[0].Bitmap.IsNull()) area.setLeft(HorizontalMargin + Images[0].Bitmap.Width());
    if (!CheckMode && pressed) area.translate(PressShift);
    constexpr int flags = Qt::AlignCenter | Qt::TextWordWrap;
    // Disabled captions are drawn twice, a light copy one pixel down and right and then a dark
    // copy on top, giving an engraved look.
    if (!isEnabled()) {
        painter.setPen(palette().color(QPalette::Light));
        painter.drawText(area.translated(1, 1), flags, text());
        painter.setPen(palette().color(QPalette::Dark));
    } else {
        painter.setPen(Hover || pressed ? HoverText : hasFocus() ? FocusText : NormalText);
    }
    painter.drawText(area, flags, text());
}

QImage SkinButton::Render() const {
    QImage image(size(), QImage::Format_RGB32);
    // The window-colour fill covers whatever the layers below leave undrawn.
    image.fill(palette().color(QPalette::Window));
    QPainter painter(&image);
    // Pressed is computed once so all four layers draw the same state.
    bool pressed = IsPressed();
    DrawBackground(painter, pressed);
    DrawBorder(painter, pressed);
    DrawBitmap(painter, pressed);
    DrawCaption(painter, pressed);
    return image;
}

void SkinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, Render());
}
