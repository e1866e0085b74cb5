// The list's mouse: Shift-clicks from the selection mark, dragging the selected entries up and
// down (scrolling when the pointer leaves the list), and files dropped onto it.
#include "winplayer/playlistwindow/PlaylistListCtrl.h"

#include "winplayer/mainwindow/FileDrop.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimerEvent>

namespace {

constexpr int DragScrollMs = 50;

} // namespace

void PlaylistListCtrl::mousePressEvent(QMouseEvent* event) {
    Sync();
    const QPoint point = event->position().toPoint();
    const int row = rowAt(point.y());
    PressRow = -1;
    if (event->button() == Qt::LeftButton && row >= 0 && event->modifiers() == Qt::ShiftModifier) {
        // A Shift-click selects from the selection mark to the clicked row.
        std::vector<int> rows;
        const int from = std::clamp(Mark, 0, Table.rowCount() - 1);
        for (int r = std::min(from, row); r <= std::max(from, row); ++r) rows.push_back(r);
        SelectOnly(rows);
        selectionModel()->setCurrentIndex(Table.index(row, 0), QItemSelectionModel::NoUpdate);
        return;
    }
    QTableView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && row >= 0 && event->modifiers() == Qt::NoModifier) {
        PressRow = row;
        PressPoint = point;
    }
}

void PlaylistListCtrl::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || PressRow < 0) return QTableView::mouseMoveEvent(event);
    const QPoint point = event->position().toPoint();
    if (!DragOn) {
        if ((point - PressPoint).manhattanLength() < QApplication::startDragDistance()) return;
        // The pressed row is selected by now (a press on a selected row keeps the selection).
        if (!selectionModel()->isRowSelected(PressRow)) SelectOnly({PressRow});
        DragOn = true;
        Anchor = PressRow;
    }
    const int row = rowAt(point.y());
    if (row < 0) {
        if (point.y() < 0) {
            DownTimer.stop();
            if (!UpTimer.isActive()) UpTimer.start(DragScrollMs, this);
        } else if (point.y() >= viewport()->height()) {
            UpTimer.stop();
            if (!DownTimer.isActive()) DownTimer.start(DragScrollMs, this);
        } else {
            UpTimer.stop();
            DownTimer.stop();
        }
        return;
    }
    UpTimer.stop();
    DownTimer.stop();
    if (row != Anchor) {
        setUpdatesEnabled(false);
        MoveSelectedEntries(row - Anchor);
        Anchor = row;
        setUpdatesEnabled(true);
    }
}

void PlaylistListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    UpTimer.stop();
    DownTimer.stop();
    const bool dragged = DragOn;
    DragOn = false;
    PressRow = -1;
    if (event->button() == Qt::LeftButton) Mark = 0;
    viewport()->update();
    // After a drag the press must not turn into a click that selects the row alone.
    if (dragged)
        setState(NoState);
    else
        QTableView::mouseReleaseEvent(event);
}

void PlaylistListCtrl::timerEvent(QTimerEvent* event) {
    if (event->timerId() == UpTimer.timerId())
        ScrollStep(Qt::Vertical, LineUp);
    else if (event->timerId() == DownTimer.timerId())
        ScrollStep(Qt::Vertical, LineDown);
    else
        QTableView::timerEvent(event);
}

void PlaylistListCtrl::dragEnterEvent(QDragEnterEvent* event) {
    AcceptFileDrag(event);
}

void PlaylistListCtrl::dragMoveEvent(QDragMoveEvent* event) {
    AcceptFileDrag(event);
}

void PlaylistListCtrl::dropEvent(QDropEvent* event) {
    const QStringList paths = DraggedFiles(event->mimeData());
    if (paths.isEmpty()) return event->ignore();
    Sync();
    const int row = rowAt(event->position().toPoint().y());
    AnswerFileDrop(event, !CanAddDropped || CanAddDropped(paths), this, [this, paths, row] {
        if (FilesDropped) FilesDropped(paths, row);
    });
}
