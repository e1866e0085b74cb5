/*
 * Draws list rows as an image beside text. The row's decoration is fetched as a pixmap and drawn
 * at a fixed inset. The rest goes to the current style as a plain text item with its decoration,
 * selection and focus states removed. A selected row gets a highlight tiled across the cell first,
 * then white text. sizeHint, paint and updateEditorGeometry all measure the image the same way,
 * through rowImage and imageSize.
 */
#include "TRNImageAndTextCell.h"

#include "LookImages.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

#include <cmath>

namespace tarnolux {

namespace {

// A decoration stored as a QPixmap is used as it is. Anything else is read as a QIcon and rendered
// at the option's decoration size, or 16 by 16 when that is unset. An empty icon gives a null
// pixmap.
QPixmap rowImage(const QStyleOptionViewItem& option, const QModelIndex& index) {
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.canConvert<QPixmap>() && decoration.typeId() == QMetaType::QPixmap)
        return decoration.value<QPixmap>();
    const QIcon icon = decoration.value<QIcon>();
    if (icon.isNull()) return {};
    const QSize size = option.decorationSize.isValid() ? option.decorationSize : QSize(16, 16);
    return icon.pixmap(size);
}

// The image's size in points.
QSize imageSize(const QPixmap& image) {
    // Divides by the device pixel ratio, so a 32 by 32 pixmap at ratio 2 counts as 16 by 16. A
    // null pixmap gives an invalid size, which callers test to mean there is no image.
    return image.isNull() ? QSize() : (image.deviceIndependentSize().toSize());
}

// Tiles the highlight from the left edge to the right edge of the frame.
void paintHighlight(QPainter& painter, const QRect& frame, const QPixmap& tile) {
    // At least 1, so a zero-width tile cannot stall the loop. Each tile is drawn 2 wider and 1
    // taller, starting one line above, so neighbours overlap. A 100-wide frame with a 10-wide tile
    // takes 10 tiles.
    const int tw = qMax(1, int(tile.deviceIndependentSize().width()));
    for (int x = frame.left(); x < frame.right() + 1; x += tw)
        painter.drawPixmap(QRect(x, frame.y() - 1, tw + 2, frame.height() + 1), tile);
}

} // namespace

TRNImageAndTextCell::TRNImageAndTextCell(QObject* parent) : QStyledItemDelegate(parent) {}

QSize TRNImageAndTextCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem text = option;
    initStyleOption(&text, index);
    text.features &= ~QStyleOptionViewItem::HasDecoration;
    text.icon = QIcon();
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &text, QSize(), option.widget);
    const QSize image = imageSize(rowImage(option, index));
    // With a 16-wide image the width grows by 29; without an image it grows by 13.
    size.rwidth() += (image.isValid() ? image.width() + 3 : 3) + 10;
    size.rheight() += 5;
    return size;
}

QRect TRNImageAndTextCell::imageFrameForCellFrame(const QRect& frame, const QSize& image) {
    if (!image.isValid() || image.isEmpty()) return {};
    // Rounds half of the spare height up: a 20-high frame and a 15-high image put the image 3
    // below the top.
    const int y = frame.y() + int(std::ceil((frame.height() - image.height()) / 2.0));
    return QRect(frame.x() + 3, y, image.width(), image.height());
}

QPixmap TRNImageAndTextCell::highlightImage(const QWidget* view) {
    const bool blue = view && view->hasFocus() && view->window()->isActiveWindow();
    return lookImage(blue ? "highlight_blue.tiff" : "highlight_grey.tiff");
}

void TRNImageAndTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem text = option;
    initStyleOption(&text, index);
    const QPixmap image = rowImage(option, index);
    const QSize size = imageSize(image);
    const bool highlighted = option.state & QStyle::State_Selected;
    const QWidget* view = option.widget;
    text.features &= ~QStyleOptionViewItem::HasDecoration;
    text.icon = QIcon();
    // The style draws only the text. With these states left in, it would paint its own selection
    // and focus over the tiled highlight.
    text.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    painter->save();
    QRect textFrame = option.rect;
    if (highlighted) paintHighlight(*painter, option.rect, highlightImage(view));
    if (size.isValid()) {
        const QRect imageFrame = imageFrameForCellFrame(option.rect, size);
        painter->drawPixmap(imageFrame, image);
        // The text starts 7 points past the image, while updateEditorGeometry leaves only 3 for
        // the editor.
        textFrame.setLeft(option.rect.left() + size.width() + 7);
    }
    text.rect = textFrame;
    if (highlighted) {
        // The text in white over the highlight, 2 points in.
        text.rect.adjust(2, 0, 0, 0);
        text.palette.setColor(QPalette::Text, Qt::white);
        text.palette.setColor(QPalette::WindowText, Qt::white);
        text.backgroundBrush = Qt::NoBrush;
    }
    const QStyle* style = view ? view->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &text, painter, view);
    painter->restore();
}

void TRNImageAndTextCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const {
    QRect rest = option.rect;
    const QSize size = imageSize(rowImage(option, index));
    if (size.isValid()) rest.setLeft(option.rect.left() + size.width() + 3);
    editor->setGeometry(rest);
}

} // namespace tarnolux
