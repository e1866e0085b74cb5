/*
 * Paints table column headers from one image and swaps a table between this header and a plain one
 * while keeping its column layout.
 */
#include "TRNMetalColumnHeader.h"

#include "LookImages.h"

#include <QPainter>
#include <QTableView>

namespace tarnolux {

TRNMetalColumnHeader::TRNMetalColumnHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), attrs(font()), image(lookImage("metal_column_header.png")) {}

void TRNMetalColumnHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    painter->save();
    const int iw = image.width(), ih = image.height();
    const int x = rect.x(), w = rect.width(), h = rect.height();
    // The image's last row is stretched into the section's bottom line. The other rows are
    // stretched over the body from one line below the top, which leaves the top line unpainted.
    painter->drawPixmap(QRect(x, rect.y() + h - 1, w, 1), image, QRect(0, ih - 1, iw, 1));
    painter->drawPixmap(QRect(x, rect.y() + 1, w, h - 2), image, QRect(0, 0, iw, ih - 1));

    const QString title = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    painter->setFont(attrs);
    const QFontMetricsF metrics(attrs);
    // A title wider than the section less 4 points is cut off with an ellipsis.
    const QString shown = metrics.elidedText(title, Qt::ElideRight, qMax(0, w - 4));
    const qreal tw = metrics.horizontalAdvance(shown), th = metrics.height();
    const QPointF at(x + (w - tw) / 2 - 0.5, rect.y() + (h - th) / 2 + 0.5 + metrics.ascent());
    // A 70% white copy under a black one shifted half a point right and up gives the engraved
    // look.
    painter->setPen(QColor(255, 255, 255, 178));
    painter->drawText(at, shown);
    painter->setPen(Qt::black);
    painter->drawText(at + QPointF(0.5, -0.5), shown);
    painter->restore();
}

void setMetalColumnHeader(QTableView& table, bool textured) {
    QHeaderView* old = table.horizontalHeader();
    if (textured == bool(qobject_cast<TRNMetalColumnHeader*>(old))) return;
    QHeaderView* header =
        textured ? new TRNMetalColumnHeader(&table) : new QHeaderView(Qt::Horizontal, &table);
    // The layout is saved from the old header and restored only once the new header is installed
    // on the table and has its columns.
    const QByteArray state = old->saveState();
    header->setSectionsClickable(old->sectionsClickable());
    header->setSectionsMovable(old->sectionsMovable());
    header->setHighlightSections(old->highlightSections());
    header->setStretchLastSection(old->stretchLastSection());
    header->setSortIndicatorShown(old->isSortIndicatorShown());
    header->setContextMenuPolicy(old->contextMenuPolicy());
    header->setObjectName(old->objectName());
    table.setHorizontalHeader(header);
    header->restoreState(state);
}

} // namespace tarnolux
