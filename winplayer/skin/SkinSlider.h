// SkinSlider: a slider drawn from a channel (track) bitmap and a thumb bitmap, dragged with the
// mouse or moved with keys; the pixel position maps linearly onto an integer range. It sends no
// notifications: the owner reads Value() when it needs it.
#pragma once

#include "winplayer/skin/SkinBitmap.h"

#include <QWidget>

class SkinSlider : public QWidget {
  public:
    explicit SkinSlider(QWidget* parent = nullptr);

    // Id 0 removes the group. The active bitmap (id 0: none) shows the track up to the thumb,
    // or replaces the thumb while dragging. The channel setter resizes the control to its bitmap.
    bool SetChannelBitmaps(uint32_t channelId, uint32_t activeId, bool transparent,
                           uint32_t transparentColour = PixelColourAt, int pixelX = 0, int pixelY = 0);
    bool SetThumbBitmaps(uint32_t thumbId, uint32_t activeId, bool transparent,
                         uint32_t transparentColour = PixelColourAt, int pixelX = 0, int pixelY = 0);
    void SetMargins(int left, int top, int right, int bottom);

    // The value is not clamped into a new range until the next SetPos.
    void SetRange(int minimum, int maximum, bool redraw = false);
    void SetRangeMin(int minimum, bool redraw = false);
    void SetRangeMax(int maximum, bool redraw = false);
    void SetPos(int value);
    int SetPageSize(int size); // returns the previous step
    void SetDrawFocusRect(bool draw, bool redraw = true);
    void SetVertical(bool vertical) { Vertical = vertical; }

    int Value() const { return Current; }
    int Minimum() const { return RangeMin; }
    int Maximum() const { return RangeMax; }
    bool IsDragging() const { return Dragging; }

    // Centre of the thumb for a value, and back.
    int ValueToPixel(int value) const;
    int PixelToValue(int pixel) const;

    // The picture the control paints (see-through where a transparent channel leaves the owner
    // visible).
    QImage Render() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    QSize Track() const { return Channel.IsNull() ? size() : Channel.Image.size(); }
    int Extent() const { return Vertical ? Track().height() : Track().width(); }
    int ThumbExtent() const { return Vertical ? ThumbSize.height() : ThumbSize.width(); }
    int StartMargin() const { return Vertical ? TopMargin : LeftMargin; }
    int EndMargin() const { return Vertical ? BottomMargin : RightMargin; }
    void DragTo(int pointer);

    int PageSize = 1;
    int RangeMax = 100;
    int RangeMin = 0;
    int Current = 0;
    QSize ThumbSize{0, 0};
    int LeftMargin = 0, RightMargin = 0, TopMargin = 0, BottomMargin = 0;
    int GrabOffset = 0;
    bool Vertical = false;
    bool ChannelTransparent = false;
    bool Dragging = false;
    bool HasFocus = false;
    bool DrawFocusRect = true;
    SkinBitmap Channel, ActiveChannel, Thumb, ActiveThumb;
};
