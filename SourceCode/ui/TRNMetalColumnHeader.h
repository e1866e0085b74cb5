#pragma once

// The column header of the textured look: each section is painted from the image
// "metal_column_header.png" (its last line as the bottom edge, the rest stretched over the body)
// with the title engraved, white under black.

#include <QFont>
#include <QHeaderView>
#include <QPixmap>

class QTableView;

namespace tarnolux {

class TRNMetalColumnHeader : public QHeaderView {
    Q_OBJECT
  public:
    explicit TRNMetalColumnHeader(QWidget* parent = nullptr);

    // The title's font, taken when the header is made.
    QFont attrs;

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

  private:
    QPixmap image;
};

// Gives the table the textured header or a plain one; the columns keep their widths, order and
// visibility. Nothing when it has that kind already.
void setMetalColumnHeader(QTableView& table, bool textured);

} // namespace tarnolux
