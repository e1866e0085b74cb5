/*
 * Implements a skinned push button whose look comes from up to four bitmaps. SetBitmaps loads
 * them, derives missing ones from image 0 and builds a masked copy of each; the mouse events keep
 * a hover flag that leaving, losing focus, deactivation and disabling clear. A click repaints in
 * check mode or when there is no menu; otherwise it opens the owned menu and queues a MenuCommand
 * signal for the chosen action. A file-level flag shared by every button switches all their
 * tooltips off at once.
 */
#include "winplayer/skin/SkinButton.h"

#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>

namespace {

// Read by every button on the UI thread, written by the setup dialog on the same thread.
bool TooltipsSwitchedOff = false;

// Derived images: pixels of the transparent colour stay as they are.
QImage Derived(const QImage& source, uint32_t transparent, bool grey) {
    // 32-bit pixels let each scan line be read as QRgb values.
    QImage image = source.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            QRgb pixel = line[x];
            // Transparent pixels are left unchanged so that the mask built later still finds them.
            if ((pixel & 0xFFFFFF) == transparent) continue;
            int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
            if (grey) {
                // Example: the pixel (200, 100, 50) gives 59.8 + 58.7 + 5.7 = 124.2, grey 124.
                int level = static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b);
                line[x] = qRgb(level, level, level);
            } else {
                // 15 percent darker, truncated: 200 becomes 170, 101 becomes 85.
                auto darker = [](int v) { return static_cast<int>(v - 0.15 * v); };
                line[x] = qRgb(darker(r), darker(g), darker(b));
            }
        }
    }
    return image;
}

} // namespace

SkinButton::SkinButton(QWidget* parent, bool checkMode) : QAbstractButton(parent), CheckMode(checkMode) {
    // Only a check-mode button can toggle.
    setCheckable(checkMode);
    setMouseTracking(true);
    // Hover is tracked by mouse tracking and the hover flag, not by Qt's hover attribute.
    setAttribute(Qt::WA_Hover, false);
    SetDefaultColors(false);
    // Connected first, so the button acts before anybody else hears of the click.
    connect(this, &QAbstractButton::clicked, this, &SkinButton::OnClicked);
}

SkinButton::~SkinButton() {
    // The button owns its menu.
    delete Menu;
}

void SkinButton::SetToolTipsOff(bool off) {
    TooltipsSwitchedOff = off;
}
bool SkinButton::ToolTipsOff() {
    return TooltipsSwitchedOff;
}

void SkinButton::ReleaseImages() {
    Images = {};
}

int SkinButton::SetBitmaps(const QImage* background, int image0, uint32_t colour0, int image1,
                           uint32_t colour1, int image2, uint32_t colour2, int image3, uint32_t colour3) {
    // Cleared first, so a failure leaves the button with no images at all.
    ReleaseImages();
    Background = background;
    std::array<QImage, 4> loaded;
    std::array<uint32_t, 4> colours = {colour0, colour1, colour2, colour3};
    // An id of 0 or below loads nothing.
    auto load = [](int id) { return id > 0 ? LoadSkinImage(static_cast<uint32_t>(id)) : QImage(); };
    loaded[0] = load(image0);
    // Without image 0 no other image is loaded.
    if (!loaded[0].isNull()) {
        // A derived image 1 uses image 0's transparent colour; colour1 is ignored.
        if (image1 == DarkerCopy || image1 == GreyCopy) {
            loaded[1] = Derived(loaded[0], colour0, image1 == GreyCopy);
            colours[1] = colour0;
        } else if (image1 == 0) {
            loaded[1] = loaded[0];
            colours[1] = colour0;
        } else {
            loaded[1] = load(image1);
        }
        // Reusing image 0 as the pressed image makes the press shift the picture by (1, 1); a
        // pressed image of its own gets no shift.
        if (image2 == 0) {
            loaded[2] = loaded[0];
            colours[2] = colour0;
            SetPressedStyle(2, false);
        } else {
            loaded[2] = load(image2);
            SetPressedStyle(0, false);
        }
        if (image3 != 0) loaded[3] = load(image3);
    }
    for (size_t i = 0; i < Images.size(); ++i) {
        if (loaded[i].isNull()) continue;
        if (loaded[i].width() == 0 || loaded[i].height() == 0) {
            ReleaseImages();
            return 1;
        }
        // Only the low 24 bits are kept as the transparent colour.
        Images[i].Transparent = colours[i] & 0xFFFFFF;
        Images[i].Bitmap = MaskedBitmap(loaded[i], Images[i].Transparent);
    }
    update();
    return 0;
}

int SkinButton::SetPressedStyle(int style, bool redraw) {
    static const QPoint shifts[] = {{0, 0}, {0, 2}, {1, 1}};
    // For an out-of-range style the shift stays as it was.
    if (style < 0 || style > 2) return 6;
    PressShift = shifts[style];
    if (redraw) update();
    return 0;
}

void SkinButton::SetCheck(int state, bool redraw) {
    // Ignored outside check mode.
    if (!CheckMode) return;
    setChecked(state != 0);
    if (redraw) update();
}

void SkinButton::SetDefaultColors(bool redraw) {
    QPalette colours = palette();
    // Hover, normal and focus states all get the same palette colours.
    HoverBack = NormalBack = FocusBack = colours.color(QPalette::Button);
    HoverText = NormalText = FocusText = colours.color(QPalette::ButtonText);
    if (redraw) update();
}

void SkinButton::SetDrawBorder(bool draw, bool redraw) {
    DrawBorderOn = draw;
    if (redraw) update();
}

void SkinButton::DrawTransparent(bool redraw) {
    Transparent = true;
    if (redraw) update();
}

void SkinButton::SetTooltipText(const QString& text, bool activate) {
    TooltipText = text;
    TooltipActive = activate;
}

int SkinButton::SetMenu(QMenu* menu) {
    // Any earlier menu is deleted; a null menu leaves the button without one.
    delete Menu;
    MenuShown = false;
    Menu = menu;
    return 0;
}

void SkinButton::SizeToContent() {
    // Without image 0 the size and margins stay as they are.
    if (Images[0].Bitmap.IsNull()) return;
    resize(Images[0].Bitmap.Image.size());
    // The margins are zeroed so the bitmap fills the button.
    HorizontalMargin = VerticalMargin = 0;
}

bool SkinButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // The tooltip needs the global switch on, an active tooltip and some text; either way the
        // event is consumed here.
        if (!TooltipsSwitchedOff && TooltipActive && !TooltipText.isEmpty()) {
            auto* help = static_cast<QHelpEvent*>(event);
            QToolTip::showText(help->globalPos(), TooltipText, this, rect());
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QAbstractButton::event(event);
}

void SkinButton::mouseMoveEvent(QMouseEvent* event) {
    QAbstractButton::mouseMoveEvent(event);
    // A press that started elsewhere and is dragged onto the button does not light it up.
    if ((event->buttons() & Qt::LeftButton) && !Hover) return;
    if (rect().contains(event->position().toPoint())) {
        if (!Hover) {
            Hover = true;
            update();
        }
    } else {
        CancelHover();
    }
}

void SkinButton::leaveEvent(QEvent* event) {
    CancelHover();
    // The tooltip shows again the next time the mouse comes back.
    if (!TooltipText.isEmpty()) TooltipActive = true;
    QAbstractButton::leaveEvent(event);
}

void SkinButton::focusOutEvent(QFocusEvent* event) {
    CancelHover();
    QAbstractButton::focusOutEvent(event);
}

void SkinButton::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::ActivationChange:
        // Deactivation and disabling end the hover state; a palette change resets all six colours
        // to the new palette's button colours.
        if (!isActiveWindow()) CancelHover();
        break;
    case QEvent::EnabledChange:
        if (!isEnabled()) CancelHover();
        break;
    case QEvent::PaletteChange:
        SetDefaultColors(true);
        break;
    default:
        break;
    }
    QAbstractButton::changeEvent(event);
}

void SkinButton::CancelHover() {
    if (!Hover) return;
    Hover = false;
    update();
}

void SkinButton::OnClicked() {
    // Clicking moves focus to the button.
    setFocus(Qt::MouseFocusReason);
    if (CheckMode || Menu == nullptr) {
        update();
        return;
    }
    // The repaint is immediate because exec blocks until the menu closes.
    MenuShown = true;
    repaint();
    // The callback sees the menu before it opens.
    if (MenuCallback) MenuCallback(Menu);
    QAction* chosen = Menu->exec(mapToGlobal(rect().bottomLeft()));
    MenuShown = false;
    repaint();
    if (chosen != nullptr) {
        // Only the low 16 bits of the action's data count: 0x10005 gives command 5.
        int command = chosen->data().toInt() & 0xFFFF;
        // Queued, so MenuCommand reaches receivers only after the click has finished being
        // handled.
        QMetaObject::invokeMethod(
            this, [this, command] { emit MenuCommand(command); }, Qt::QueuedConnection);
    }
}
