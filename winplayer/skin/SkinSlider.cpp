/*
 * Loads slider bitmaps by skin id, maps values to thumb-centre pixels and back, and paints the
 * channel, its active fill, the thumb and a focus frame into an off-screen image. The geometry
 * helpers in the header choose height or width and top/bottom or left/right margins from Vertical,
 * so every method serves both orientations. A left press starts a drag that lasts until release,
 * and each press and move goes through DragTo, which keeps the thumb centre inside the track.
 * Every value change, from mouse or keys, ends in SetPos, which clamps into the range and
 * repaints.
 */
#include "winplayer/skin/SkinSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Loads one bitmap, with its mask when the group is transparent.
bool LoadOne(uint32_t id, bool transparent, uint32_t colour, int x, int y, SkinBitmap& bitmap) {
    QImage image = LoadSkinImage(id);
    if (image.isNull()) return false;
    // A transparent group gets a mask from the colour resolved against the image at (x, y).
    // Otherwise the bitmap is opaque.
    bitmap = transparent ? MaskedBitmap(image, ResolveTransparentColour(image, colour, x, y))
                         : OpaqueBitmap(image);
    return true;
}

// Loads a bitmap and its optional active partner (id 0: none); on failure both stay empty.
bool LoadGroup(uint32_t id, uint32_t activeId, bool transparent, uint32_t colour, int x, int y,
               SkinBitmap& bitmap, SkinBitmap& active) {
    // Both bitmaps are cleared first, so a failure leaves neither the old pair nor half of a new
    // one.
    bitmap = active = {};
    if (!LoadOne(id, transparent, colour, x, y, bitmap)) return false;
    if (activeId != 0 && !LoadOne(activeId, transparent, colour, x, y, active)) {
        // If the active partner fails to load, the main bitmap is dropped too, so the pair is all
        // or nothing.
        bitmap = {};
        return false;
    }
    return true;
}

} // namespace

SkinSlider::SkinSlider(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::ClickFocus);
    // Painting is not marked opaque, because Render may leave see-through pixels where the owner
    // must show.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

bool SkinSlider::SetChannelBitmaps(uint32_t channelId, uint32_t activeId, bool transparent, uint32_t colour,
                                   int pixelX, int pixelY) {
    if (channelId == 0) {
        Channel = ActiveChannel = {};
        update();
        return true;
    }
    if (!LoadGroup(channelId, activeId, transparent, colour, pixelX, pixelY, Channel, ActiveChannel))
        return false;
    // The control takes the channel's size. After a failed load both channel bitmaps are already
    // empty, and the size and ChannelTransparent keep their old values.
    resize(Channel.Image.size());
    ChannelTransparent = transparent;
    update();
    return true;
}

bool SkinSlider::SetThumbBitmaps(uint32_t thumbId, uint32_t activeId, bool transparent, uint32_t colour,
                                 int pixelX, int pixelY) {
    // The thumb size is reset before loading, so after a failure or removal the thumb has zero
    // extent in the pixel mapping.
    ThumbSize = QSize(0, 0);
    if (thumbId == 0) {
        Thumb = ActiveThumb = {};
        update();
        return true;
    }
    if (!LoadGroup(thumbId, activeId, transparent, colour, pixelX, pixelY, Thumb, ActiveThumb)) return false;
    ThumbSize = Thumb.Image.size();
    update();
    return true;
}

void SkinSlider::SetMargins(int left, int top, int right, int bottom) {
    LeftMargin = left;
    TopMargin = top;
    RightMargin = right;
    BottomMargin = bottom;
}

void SkinSlider::SetRange(int minimum, int maximum, bool redraw) {
    // The minimum is set without a redraw and the maximum with the caller's choice, so at most one
    // repaint follows.
    SetRangeMin(minimum, false);
    SetRangeMax(maximum, redraw);
}

void SkinSlider::SetRangeMin(int minimum, bool redraw) {
    RangeMin = minimum;
    if (redraw) update();
}

void SkinSlider::SetRangeMax(int maximum, bool redraw) {
    RangeMax = maximum;
    if (redraw) update();
}

void SkinSlider::SetPos(int value) {
    Current = value;
    // The maximum is tested before the minimum, so when RangeMin exceeds RangeMax the result is
    // RangeMin. For example, with min 10, max 5 and value 7, the value becomes 5 and then 10.
    if (Current > RangeMax) Current = RangeMax;
    if (Current < RangeMin) Current = RangeMin;
    update();
}

int SkinSlider::SetPageSize(int size) {
    return std::exchange(PageSize, size);
}

void SkinSlider::SetDrawFocusRect(bool draw, bool redraw) {
    DrawFocusRect = draw;
    if (redraw) update();
}

int SkinSlider::ValueToPixel(int value) const {
    // Track is the distance the thumb centre can travel. For example, with width 100, margins 5
    // and 5 and a 10-pixel thumb, track is 80. With range 0..100, value 50 gives fraction 0.5 and
    // pixel 5 + 40 + 5 = 50.
    int track = Extent() - EndMargin() - ThumbExtent() - StartMargin();
    double range = static_cast<double>(RangeMax) - RangeMin;
    // An empty range puts the thumb at the start instead of dividing by zero.
    double fraction = range == 0 ? 0.0 : (static_cast<double>(value) - RangeMin) / range;
    // The product is truncated toward zero, so values between steps round toward the start.
    return StartMargin() + static_cast<int>(fraction * track) + ThumbExtent() / 2;
}

int SkinSlider::PixelToValue(int pixel) const {
    int track = Extent() - EndMargin() - StartMargin() - ThumbExtent();
    // A track with no room for the thumb to move has only the minimum.
    if (track == 0) return RangeMin;
    // This is the inverse of ValueToPixel. In the example above, pixel 50 gives (50 - 5 - 5) / 80
    // = 0.5 and value 50. The result is truncated and not clamped to the range.
    double fraction = static_cast<double>(pixel - ThumbExtent() / 2 - StartMargin()) / track;
    return static_cast<int>(fraction * (static_cast<double>(RangeMax) - RangeMin) + RangeMin);
}

QImage SkinSlider::Render() const {
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    // The background is see-through when the channel is transparent or absent, and the window
    // colour otherwise.
    if (ChannelTransparent || Channel.IsNull())
        image.fill(Qt::transparent);
    else
        image.fill(palette().color(QPalette::Window));
    QPainter painter(&image);
    int p = ValueToPixel(Current);
    const QSize track = Track();
    if (!Channel.IsNull()) {
        if (!ActiveChannel.IsNull() && isEnabled()) {
            // A value outside the range (the range changed under it) still splits inside the track.
            int split = std::clamp(p, 0, Vertical ? track.height() : track.width());
            // The part after the split comes from Channel and the part before it from
            // ActiveChannel, each copied from the same coordinates in its own bitmap. On a
            // vertical slider the active part is the top.
            QRect rest = Vertical ? QRect(0, split, track.width(), track.height() - split)
                                  : QRect(split, 0, track.width() - split, track.height());
            QRect filled = Vertical ? QRect(0, 0, track.width(), split) : QRect(0, 0, split, track.height());
            painter.drawImage(rest.topLeft(), Channel.Masked, rest);
            painter.drawImage(filled.topLeft(), ActiveChannel.Masked, filled);
        } else {
            painter.drawImage(0, 0, Channel.Masked);
        }
    }
    if (!Thumb.IsNull() && isEnabled()) {
        // The active thumb replaces the normal one only while dragging and only if it was loaded.
        const SkinBitmap& thumb = Dragging && !ActiveThumb.IsNull() ? ActiveThumb : Thumb;
        // The thumb is centred on p along the slider's axis and placed at the left or top margin
        // across it.
        QPoint at = Vertical ? QPoint(LeftMargin, p - ThumbSize.height() / 2)
                             : QPoint(p - ThumbSize.width() / 2, TopMargin);
        painter.drawImage(at, thumb.Masked);
    }
    // The frame follows HasFocus, which only the focus events below change.
    if (DrawFocusRect && HasFocus && isEnabled()) {
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    return image;
}

void SkinSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, Render());
}

void SkinSlider::mousePressEvent(QMouseEvent* event) {
    // Other buttons, and every press on a disabled slider, go to the base class.
    if (event->button() != Qt::LeftButton || !isEnabled()) return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    Dragging = true;
    QPoint at = event->position().toPoint();
    int pointer = Vertical ? at.y() : at.x();
    int thumbCentre = ValueToPixel(Current);
    // A click beside the thumb makes it jump under the pointer; a click on it keeps the distance.
    GrabOffset = std::abs(pointer - thumbCentre) > ThumbExtent() / 2 ? 0 : pointer - thumbCentre;
    DragTo(pointer);
    update();
}

void SkinSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!Dragging || !isEnabled()) return QWidget::mouseMoveEvent(event);
    QPoint at = event->position().toPoint();
    DragTo(Vertical ? at.y() : at.x());
}

void SkinSlider::DragTo(int pointer) {
    int target = pointer - GrabOffset;
    // These are the limits for the thumb centre. With the example numbers they are 10 and 90.
    int first = StartMargin() + ThumbExtent() / 2, last = Extent() - ThumbExtent() / 2 - EndMargin();
    if (target > last) target = last;
    if (target < first) target = first;
    // SetPos runs only when the target pixel differs from the current one, so moves within one
    // pixel cause no repaint.
    if (target != ValueToPixel(Current)) SetPos(PixelToValue(target));
}

void SkinSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) return QWidget::mouseReleaseEvent(event);
    Dragging = false;
    // The repaint swaps the active thumb back to the normal one.
    update();
}

void SkinSlider::keyPressEvent(QKeyEvent* event) {
    if (!isEnabled()) return QWidget::keyPressEvent(event);
    auto step = [&](long long delta) {
        // The sum is formed in long long so a large PageSize cannot overflow int. SetPos then
        // clamps into the range.
        long long value = std::clamp<long long>(Current + delta, INT_MIN, INT_MAX);
        SetPos(static_cast<int>(value));
    };
    switch (event->key()) {
    // Arrows and page keys step by the same PageSize, Up raising the value and Down lowering it.
    // Left and Right are not handled here and go to the base class.
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        step(PageSize);
        break;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        step(-static_cast<long long>(PageSize));
        break;
    case Qt::Key_End:
        SetPos(RangeMax);
        break;
    case Qt::Key_Home:
        SetPos(RangeMin);
        break;
    default:
        QWidget::keyPressEvent(event);
        break;
    }
}

void SkinSlider::focusInEvent(QFocusEvent*) {
    // HasFocus drives the focus frame in Render.
    HasFocus = true;
    update();
}

void SkinSlider::focusOutEvent(QFocusEvent*) {
    HasFocus = false;
    update();
}
