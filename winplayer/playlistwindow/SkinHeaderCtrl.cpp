/*
 * Paints the list's column header from three skin bitmaps: a strip stretched across, a left edge
 * on the first visual column and a right edge on each column, with a two-pixel separator between
 * columns and each heading elided to fit. Draw serves both paintEvent, which paints through an
 * offscreen buffer, and Render, which returns the same picture as an image. The list sets the fill
 * colour through SetFillColour; it shows where the strip does not reach.
 */
#include "winplayer/playlistwindow/SkinHeaderCtrl.h"

#include "winplayer/playlistwindow/CellFont.h"
#include "winplayer/playlistwindow/OffscreenDC.h"

#include <QPainter>

SkinHeaderCtrl::SkinHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    RightEdge = OpaqueBitmap(LoadSkinImage(145));
    Strip = OpaqueBitmap(LoadSkinImage(146));
    LeftEdge = OpaqueBitmap(LoadSkinImage(147));
    Font = CellFont("Arial", 11, 5);
    setFixedHeight(Height);
    // Zero lets a layout shrink a column to nothing; Draw skips such columns.
    setMinimumSectionSize(0);
    setHighlightSections(false);
}

void SkinHeaderCtrl::SetFillColour(const QColor& colour) {
    Fill = colour;
    viewport()->update();
}

QSize SkinHeaderCtrl::sizeHint() const {
    return {QHeaderView::sizeHint().width(), Height};
}

void SkinHeaderCtrl::Draw(QPainter& painter) const {
    const QRect client = viewport()->rect();
    painter.fillRect(client, Fill);
    // Without a strip bitmap only the fill is drawn.
    if (Strip.IsNull()) return;
    painter.drawImage(QRect(2, 0, client.width(), Height), Strip.Image);
    // The strip's top-left pixel is reused as a one-pixel line along each column's top, between
    // its edges.
    const QColor topLine = Strip.Image.pixelColor(0, 0);
    painter.setFont(Font);
    painter.setPen(QColor(70, 70, 70));
    // Columns are walked in visual order so edges follow where they are shown; hidden or
    // zero-width ones get nothing.
    for (int visual = 0; visual < count(); ++visual) {
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical) || sectionSize(logical) == 0) continue;
        const int left = sectionViewportPosition(logical), right = left + sectionSize(logical);
        // Only visual place 0 gets the left edge; if that column is hidden, no left edge is drawn.
        if (visual == 0) {
            painter.drawImage(left, 0, LeftEdge.Image);
        } else {
            // The separator between two headings, then the strip again beside it.
            painter.fillRect(left - 1, 0, 2, Height, QColor(30, 30, 30));
            painter.drawImage(QRect(left + 1, 0, 1, Height), Strip.Image);
        }
        // A column from x 40 to 140 gets the top line from x 42, 96 pixels long, and its right
        // edge at x 138.
        painter.fillRect(left + 2, 0, right - left - 4, 1, topLine);
        painter.drawImage(right - 2, 0, RightEdge.Image);
        const QString text = model() ? model()->headerData(logical, Qt::Horizontal).toString() : QString();
        const QRect textRect = TextRect(logical);
        const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width());
        // Not clipped: our fonts' lines stand taller than the strip's text area, the letters do not.
        painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, shown);
    }
}

QRect SkinHeaderCtrl::TextRect(int logical) const {
    const int left = sectionViewportPosition(logical);
    // A 100-pixel section at x 40 gives a text area at (42,2), 96 by 8 pixels.
    return QRect(left, 0, sectionSize(logical), Height).adjusted(2, 2, -2, -2);
}

QImage SkinHeaderCtrl::Render() const {
    // At least 1×1, so an unsized header still gives a valid image.
    QImage image(viewport()->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter painter(&image);
    Draw(painter);
    return image;
}

void SkinHeaderCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    OffscreenDC offscreen(painter, viewport()->rect());
    Draw(offscreen.Painter());
}
