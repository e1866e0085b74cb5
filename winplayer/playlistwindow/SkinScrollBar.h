// The skinned scroll bars beside and below the playlist list: drawn from bitmaps, they scroll
// their owner when clicked or dragged and follow the owner's scroll position.
#pragma once

#include "winplayer/skin/SkinBitmap.h"

#include <QBasicTimer>
#include <QWidget>

// What a bar needs of the list it scrolls.
class ScrollOwner {
  public:
    // The scroll-message codes of a line or a page towards either end.
    enum Step { LineUp = 0, LineDown = 1, PageUp = 2, PageDown = 3 };

    virtual ~ScrollOwner() = default;
    // The highest scroll position (0: the list cannot scroll that way) and the position.
    virtual int ScrollLimit(Qt::Orientation orientation) const = 0;
    virtual int ScrollPos(Qt::Orientation orientation) const = 0;
    virtual void ScrollStep(Qt::Orientation orientation, Step step) = 0;
    // Scrolls by a number of pixels; vertically in whole rows.
    virtual void ScrollByPixels(int dx, int dy) = 0;
    // The height of a row in pixels.
    virtual int RowHeight() const = 0;
};

class SkinScrollBar : public QWidget {
  public:
    static constexpr int Thickness = 12, ThumbLength = 26;
    static constexpr int FirstRepeatMs = 250, RepeatMs = 50;

    // Moves the thumb to the owner's position and repaints; ignored while the user drags the
    // thumb unless the bar itself asks.
    void ReRead(const QObject* asking);

    Qt::Orientation Orientation() const { return Dir; }
    int ThumbPosition() const { return Thumb; }
    double PixelsPerUnit() const { return UnitPixels; }
    bool Dragging() const { return DragOn; }
    // The picture the bar shows.
    QImage Render();

  protected:
    SkinScrollBar(ScrollOwner& owner, Qt::Orientation orientation, QWidget* parent);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    int Length() const;      // the bar's extent along its direction
    int ThumbFirst() const;  // where the thumb rests at position 0
    int SecondArrow() const; // where the second arrow starts
    int TrackLength() const; // the pixels the scroll range maps onto
    int Along(const QPoint& point) const;
    bool Across(const QPoint& point) const;
    bool OverFirst(const QPoint& point) const;
    bool OverSecond(const QPoint& point) const;
    bool OverThumb(const QPoint& point) const;
    void UpdateUnitPixels();
    void ClampThumb();
    void Draw(QPainter& painter);
    void Step(ScrollOwner::Step step);

    ScrollOwner& Owner;
    Qt::Orientation Dir;
    bool FirstPressed = false, SecondPressed = false, ThumbGrabbed = false, DragOn = false;
    int Thumb;
    double UnitPixels = 0;
    QBasicTimer RepeatTimer, DelayTimer;
    SkinBitmap FirstArrowImage, TrackImage, SecondArrowImage, ThumbImage, TopCap, BottomCap;
};

class SkinHScrollBar : public SkinScrollBar {
  public:
    SkinHScrollBar(ScrollOwner& owner, QWidget* parent) : SkinScrollBar(owner, Qt::Horizontal, parent) {}
};

class SkinVScrollBar : public SkinScrollBar {
  public:
    SkinVScrollBar(ScrollOwner& owner, QWidget* parent) : SkinScrollBar(owner, Qt::Vertical, parent) {}
};
