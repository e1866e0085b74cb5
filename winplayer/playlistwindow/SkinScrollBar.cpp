/*
 * Draws and drives a skinned scroll bar, horizontal or vertical, for a ScrollOwner, from skin
 * bitmaps keyed on SkinMagenta. Thumb is the thumb's pixel position along the bar: ReRead sets it
 * from the owner's position and limit, while a drag sets it from the pointer and scrolls the owner
 * to match. Arrow presses step on release and, after a delay, repeat on a second timer; other
 * releases page toward the pointer. During a drag, re-reads asked by others are ignored so the
 * owner's bar signals do not pull the thumb away.
 */
#include "winplayer/playlistwindow/SkinScrollBar.h"

#include "winplayer/playlistwindow/OffscreenDC.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include <cstdint>

namespace {

SkinBitmap Part(int id) {
    return MaskedBitmap(LoadSkinImage(id), SkinMagenta);
}

void Put(QPainter& painter, int x, int y, const SkinBitmap& bitmap) {
    if (!bitmap.IsNull()) painter.drawImage(x, y, bitmap.Masked);
}

void Stretch(QPainter& painter, const QRect& target, const SkinBitmap& bitmap) {
    if (!bitmap.IsNull() && !target.isEmpty()) painter.drawImage(target, bitmap.Masked);
}

} // namespace

SkinScrollBar::SkinScrollBar(ScrollOwner& owner, Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), Owner(owner), Dir(orientation), Thumb(orientation == Qt::Horizontal ? 25 : 36) {
    const bool horizontal = Dir == Qt::Horizontal;
    FirstArrowImage = Part(horizontal ? 148 : 144);
    TrackImage = Part(horizontal ? 164 : 175);
    SecondArrowImage = Part(horizontal ? 157 : 174);
    ThumbImage = Part(horizontal ? 168 : 176);
    if (!horizontal) {
        TopCap = Part(172);
        BottomCap = Part(173);
    }
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int SkinScrollBar::Length() const {
    return Dir == Qt::Horizontal ? width() : height();
}
int SkinScrollBar::ThumbFirst() const {
    return Dir == Qt::Horizontal ? 25 : 36;
}
int SkinScrollBar::SecondArrow() const {
    return Dir == Qt::Horizontal ? width() - 26 : height() - 37;
}
// The span the thumb covers from position zero to the limit: a 200-pixel vertical bar has a track
// of 102, its thumb starting at 36 and its second arrow at 163.
int SkinScrollBar::TrackLength() const {
    return Dir == Qt::Horizontal ? width() - 75 : height() - 98;
}

int SkinScrollBar::Along(const QPoint& point) const {
    return Dir == Qt::Horizontal ? point.x() : point.y();
}

// The horizontal bar takes clicks a little below itself, as its hit areas are 20 pixels high.
bool SkinScrollBar::Across(const QPoint& point) const {
    const int across = Dir == Qt::Horizontal ? point.y() : point.x();
    return across >= 0 && across < (Dir == Qt::Horizontal ? 20 : Thickness);
}

bool SkinScrollBar::OverFirst(const QPoint& point) const {
    // The vertical first arrow sits below an 11-pixel top cap; both arrows' hit areas are 26
    // pixels long, both ends included.
    const int first = Dir == Qt::Horizontal ? 0 : 11;
    return Across(point) && Along(point) >= first && Along(point) <= first + 25;
}

bool SkinScrollBar::OverSecond(const QPoint& point) const {
    return Across(point) && Along(point) >= SecondArrow() && Along(point) <= SecondArrow() + 25;
}

bool SkinScrollBar::OverThumb(const QPoint& point) const {
    return Across(point) && Along(point) >= Thumb && Along(point) < Thumb + ThumbLength;
}

// A list that cannot scroll has no pixels per unit: the thumb then stays at its first place.
void SkinScrollBar::UpdateUnitPixels() {
    const int limit = Owner.ScrollLimit(Dir);
    // A track of 102 over a limit of 51 gives 2 pixels per unit.
    UnitPixels = limit > 0 ? static_cast<double>(TrackLength()) / limit : 0.0;
}

void SkinScrollBar::ClampThumb() {
    // Keeps the thumb between its first place and the second arrow; the lower bound comes last, so
    // it wins when the thumb is longer than the track.
    if (Thumb + ThumbLength > SecondArrow()) Thumb = SecondArrow() - ThumbLength + 1;
    if (Thumb < ThumbFirst()) Thumb = ThumbFirst();
}

void SkinScrollBar::ReRead(const QObject* asking) {
    // During a drag only the bar itself may re-read, so the owner's value and range signals do not
    // move the thumb under the pointer.
    if (DragOn && asking != this) return;
    UpdateUnitPixels();
    // Whole numbers: track / limit * pos in floating point falls short of the track's end.
    const int limit = Owner.ScrollLimit(Dir);
    // A track of 102, a limit of 51 and position 17 give 102*17/51 = 34, so the thumb sits at 70;
    // at position 51 the offset is exactly 102. The product is taken in 64 bits so it cannot
    // overflow.
    Thumb = (limit > 0 ? static_cast<int>(int64_t(TrackLength()) * Owner.ScrollPos(Dir) / limit) : 0) +
            ThumbFirst();
    ClampThumb();
    update();
}

void SkinScrollBar::Draw(QPainter& painter) {
    const int w = width(), h = height();
    if (Dir == Qt::Horizontal) {
        // The horizontal thumb is always drawn, over the stretched track and the second arrow.
        painter.fillRect(rect(), QColor(76, 85, 118));
        Put(painter, 0, 0, FirstArrowImage);
        Stretch(painter, QRect(26, 0, w - 26, 12), TrackImage);
        Put(painter, w - 26, 0, SecondArrowImage);
        Put(painter, Thumb, 0, ThumbImage);
        return;
    }
    painter.fillRect(rect(), QColor(72, 82, 107));
    Put(painter, 0, 0, TopCap);
    Put(painter, 0, 11, FirstArrowImage);
    Stretch(painter, QRect(0, 37, 12, h - 37), TrackImage);
    Put(painter, 0, h - 37, SecondArrowImage);
    Put(painter, 1, h - 11, BottomCap);
    // The vertical thumb is hidden while the list cannot scroll.
    if (Owner.ScrollLimit(Dir) != 0) Put(painter, 0, Thumb, ThumbImage);
}

QImage SkinScrollBar::Render() {
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter painter(&image);
    Draw(painter);
    return image;
}

void SkinScrollBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    OffscreenDC offscreen(painter, rect());
    Draw(offscreen.Painter());
}

void SkinScrollBar::Step(ScrollOwner::Step step) {
    // Scrolls and then re-reads at once as the asker, so the thumb follows even while DragOn is
    // set.
    Owner.ScrollStep(Dir, step);
    ReRead(this);
}

void SkinScrollBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint point = event->position().toPoint();
    // The thumb is tested before the arrows, so it takes a press where it overlaps an arrow's hit
    // area. An arrow press only starts the delay timer; its steps come on repeat or release.
    if (OverThumb(point)) {
        ThumbGrabbed = true;
    } else if (OverSecond(point)) {
        SecondPressed = true;
        DelayTimer.start(FirstRepeatMs, this);
    } else if (OverFirst(point)) {
        FirstPressed = true;
        DelayTimer.start(FirstRepeatMs, this);
    }
}

void SkinScrollBar::timerEvent(QTimerEvent* event) {
    if (event->timerId() == DelayTimer.timerId()) {
        // After the first delay the delay timer stops and the repeat timer steps at each interval
        // while an arrow is held.
        if (FirstPressed || SecondPressed) {
            DelayTimer.stop();
            RepeatTimer.start(RepeatMs, this);
        }
    } else if (event->timerId() == RepeatTimer.timerId()) {
        if (FirstPressed) Step(ScrollOwner::LineUp);
        if (SecondPressed) Step(ScrollOwner::LineDown);
    }
}

void SkinScrollBar::mouseMoveEvent(QMouseEvent* event) {
    if (!ThumbGrabbed) return;
    DragOn = true;
    // The pointer holds the thumb's middle.
    Thumb = Along(event->position().toPoint()) - ThumbLength / 2;
    UpdateUnitPixels();
    if (UnitPixels > 0) {
        // Target is the new position minus the current one, in units: pixels horizontally, rows
        // vertically, so rows are multiplied by the row height for ScrollByPixels, which divides
        // it back. A thumb at 70 with first place 36 and 2 pixels per unit means position 17; from
        // position 10 that is 7 rows.
        const int target = static_cast<int>((Thumb - ThumbFirst()) / UnitPixels) - Owner.ScrollPos(Dir);
        if (Dir == Qt::Horizontal)
            Owner.ScrollByPixels(target, 0);
        else
            Owner.ScrollByPixels(0, Owner.RowHeight() * target);
    }
    // Clamped after scrolling, so the owner is scrolled from the pointer's unclamped place while
    // the drawn thumb stays on the track.
    ClampThumb();
    update();
}

void SkinScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Re-reads as itself, so it passes even though DragOn is still set.
    ReRead(this);
    RepeatTimer.stop();
    DelayTimer.stop();
    const QPoint point = event->position().toPoint();
    bool stepped = false;
    // Horizontal arrows step on any release over them; vertical ones only when the press was on
    // the same arrow.
    if (Dir == Qt::Horizontal) {
        if (OverFirst(point)) {
            Step(ScrollOwner::LineUp);
            stepped = true;
        } else if (OverSecond(point)) {
            Step(ScrollOwner::LineDown);
            stepped = true;
        }
    } else {
        if (OverFirst(point) && FirstPressed) {
            Step(ScrollOwner::LineUp);
            stepped = true;
        } else if (OverSecond(point) && SecondPressed) {
            Step(ScrollOwner::LineDown);
            stepped = true;
        }
    }
    // Any other release, not on the thumb and not ending a thumb grab, pages toward the pointer's
    // side of the thumb.
    if (!stepped && !OverThumb(point) && !ThumbGrabbed)
        Step(Along(point) > Thumb ? ScrollOwner::PageDown : ScrollOwner::PageUp);
    // All press state resets so the next press starts fresh.
    FirstPressed = SecondPressed = ThumbGrabbed = DragOn = false;
}
