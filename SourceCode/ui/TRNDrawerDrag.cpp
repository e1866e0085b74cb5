// The drawer's drags and drops: its own rows moved, records from the playlist table, files,
// folders and web addresses from outside.

#include "FileUrls.h"
#include "PlaylistTableModel.h"
#include "TRNDrawerView.h"

#include <QDataStream>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

namespace tarnolux {

// A row that drawer.canMoveRow refuses even for the end position yields no drag data. The payload
// carries this view's address, the row and its name, which draggedRow checks at drop time.
QMimeData* TRNDrawerView::rowMimeData(int row) const {
    if (!drawer.canMoveRow(row, int(drawer.rows().size()))) return nullptr;
    QByteArray encoded;
    QDataStream stream(&encoded, QIODevice::WriteOnly);
    stream << quintptr(this) << qint32(row) << QString::fromStdString(drawer.rows()[size_t(row)]);
    auto* data = new QMimeData;
    data->setData(RowMimeType, encoded);
    return data;
}

std::optional<int> TRNDrawerView::draggedRow(const QMimeData* data) const {
    if (data == nullptr || !data->hasFormat(RowMimeType)) return std::nullopt;
    QByteArray encoded = data->data(RowMimeType);
    QDataStream stream(&encoded, QIODevice::ReadOnly);
    quintptr source = 0;
    qint32 row = -1;
    QString name;
    // A malformed payload leaves the stream status bad and is rejected, as is a payload that came
    // from another view.
    stream >> source >> row >> name;
    // The rows may have changed since the drag began: the row must still hold that playlist.
    if (stream.status() != QDataStream::Ok || source != quintptr(this) || row < 0 ||
        row >= int(drawer.rows().size()) || drawer.rows()[size_t(row)] != name.toStdString())
        return std::nullopt;
    return row;
}

std::optional<std::vector<TrackRecord>> TRNDrawerView::draggedRecords(const QMimeData* data) const {
    // With no record source set, records from the playlist table are never recognised.
    return recordSource ? recordSource->draggedRecords(data) : std::nullopt;
}

void TRNDrawerView::startDrag(Qt::DropActions) {
    const int row = currentRow();
    QMimeData* data = rowMimeData(row);
    if (data == nullptr) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    if (const QListWidgetItem* dragged = item(row)) drag->setPixmap(dragged->icon().pixmap(16, 16));
    // Only a move is offered. The move itself is done by dropEvent through the drawer; the result
    // of exec is not used.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

TRNDrawerView::DropPlace TRNDrawerView::placeAt(const QPoint& at) const {
    const QModelIndex index = indexAt(at);
    if (!index.isValid()) return {count(), false};
    // A row's middle half is the row itself; its edges are the gaps above and below it.
    const QRect rect = visualRect(index);
    // Example: a row with top 100 and height 40 has bottom 139. A y below 110 is the gap above it,
    // a y above 129 is the gap below (row + 1), and anything in between is on the row.
    if (at.y() < rect.top() + rect.height() / 4) return {index.row(), false};
    if (at.y() > rect.bottom() - rect.height() / 4) return {index.row() + 1, false};
    return {index.row(), true};
}

std::optional<Qt::DropAction> TRNDrawerView::dropAction(const QMimeData* data, const QPoint& at) const {
    const DropPlace place = placeAt(at);
    // Drags of the program's own rows and records go to the row under or just below the pointer.
    if (const auto from = draggedRow(data))
        return drawer.canMoveRow(*from, place.row) ? std::optional(Qt::MoveAction) : std::nullopt;
    if (draggedRecords(data))
        return drawer.takesRecords(place.row) ? std::optional(Qt::CopyAction) : std::nullopt;
    if (data == nullptr || !data->hasUrls()) return std::nullopt;
    // Files and addresses may go into any gap, onto row 0, or onto rows from FixedRows on, but
    // never onto rows 1 to FixedRows - 1.
    if (place.on && place.row >= 1 && place.row < PlaylistDrawer::FixedRows) return std::nullopt;
    return Qt::CopyAction;
}

void TRNDrawerView::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    // Entry is accepted for any of the three kinds regardless of position; dragMoveEvent then
    // decides at each position.
    if (draggedRow(data) || draggedRecords(data) || (data && data->hasUrls())) event->acceptProposedAction();
}

void TRNDrawerView::dragMoveEvent(QDragMoveEvent* event) {
    if (const auto action = dropAction(event->mimeData(), event->position().toPoint())) {
        event->setDropAction(*action);
        event->accept();
    } else {
        event->ignore();
    }
}

void TRNDrawerView::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    const QPoint at = event->position().toPoint();
    const auto action = dropAction(data, at);
    if (!action) {
        event->ignore();
        return;
    }
    const DropPlace place = placeAt(at);
    bool taken = false;
    if (const auto from = draggedRow(data)) {
        taken = drawer.moveRow(*from, place.row);
    } else if (const auto records = draggedRecords(data)) {
        taken = drawer.dropRecords(place.row, *records);
    } else {
        std::vector<std::string> items;
        for (const QUrl& url : data->urls())
            items.push_back(url.isLocalFile() ? localFilePath(url) : url.toString().toStdString());
        taken = place.on ? drawer.dropItemsOnRow(place.row, items) : drawer.dropFolders(items);
    }
    if (taken) {
        event->setDropAction(*action);
        event->accept();
    } else {
        event->ignore();
    }
    // Runs whether or not the drawer took the drop, so the list matches the drawer afterwards.
    reload();
}

} // namespace tarnolux
