// The playlist list's column header, painted from the skin's bitmaps: a light strip with an
// edge at each column's sides and the heading centred in small grey letters.
#pragma once

#include "winplayer/skin/SkinBitmap.h"

#include <QHeaderView>

class SkinHeaderCtrl : public QHeaderView {
  public:
    static constexpr int Height = 12;

    explicit SkinHeaderCtrl(QWidget* parent = nullptr);

    void SetFillColour(const QColor& colour);
    QColor FillColour() const { return Fill; }
    QSize sizeHint() const override;
    // The picture of the header as it paints itself.
    QImage Render() const;
    const QFont& TextFont() const { return Font; }
    // Where a column's heading goes; a longer one is cut with an ellipsis.
    QRect TextRect(int logical) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void Draw(QPainter& painter) const;

    QColor Fill{255, 0, 0};
    SkinBitmap RightEdge, Strip, LeftEdge;
    QFont Font;
};
