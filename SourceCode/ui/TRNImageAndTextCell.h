#pragma once

// A list cell that draws its row's image (the decoration) 3 points in from the left beside the
// text, and paints a selected row with a tiled highlight image: blue while the list has the focus
// in the active window, grey otherwise, with the text in white.

#include <QColor>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace tarnolux {

class TRNImageAndTextCell : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit TRNImageAndTextCell(QObject* parent = nullptr);

    // Kept for the owner; the drawing does not use it.
    void setColor(const QColor& color) { myColor = color; }
    QColor color() const { return myColor; }

    // The text's size plus the image's width and 3 points (3 without an image) plus 10, and 5 in
    // height.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where the image goes in a cell frame: 3 points in, centred in height; empty without image.
    static QRect imageFrameForCellFrame(const QRect& frame, const QSize& image);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // The editor gets the cell without the image's part.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The highlight image for a view: blue with the focus in the active window, else grey.
    static QPixmap highlightImage(const QWidget* view);

  private:
    QColor myColor;
};

} // namespace tarnolux
