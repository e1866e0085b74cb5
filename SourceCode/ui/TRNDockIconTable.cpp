/*
 * Shows icon sets in a one-column table of 64-pixel icons, each with its filename as tooltip, and
 * turns user actions into signals for the owner. A click asks for a set to be applied. Delete or
 * Backspace asks for a user-added row to be removed, or beeps on a built-in row. A drop of icon
 * files hands their paths over. While an acceptable drag is over the table, _dragging makes
 * paintEvent draw a frame around the viewport; leaving or dropping clears it.
 */
#include "TRNDockIconTable.h"

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

namespace tarnolux {

namespace {

constexpr int BuiltInRows = 5;
// Leaves 4 pixels around the 64-pixel icons set in the constructor.
constexpr int RowHeight = 68;

} // namespace

std::vector<std::string> droppedIconFiles(const QMimeData* data) {
    std::vector<std::string> files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    // Only the first local file's extension decides: [a.png, b.txt] yields both paths, while
    // [b.txt, a.png] yields none. Non-local addresses are dropped before the test.
    if (files.empty() || !TRNDockController::isIconFileName(files.front())) return {};
    return files;
}

TRNDockIconTable::TRNDockIconTable(QWidget* parent) : QTableWidget(0, 1, parent) {
    setObjectName("TRNDockIconTable");
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(RowHeight);
    setIconSize(QSize(64, 64));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    connect(this, &QTableWidget::cellClicked, this, [this] { emit changeDockIcon(); });
}

void TRNDockIconTable::reloadData(const std::vector<DockIconRecord>& records) {
    // The selection is read before setRowCount, which could remove the selected row. Every item is
    // rebuilt and shows only its icon.
    const int selected = selectedRow();
    setRowCount(int(records.size()));
    for (int row = 0; row < int(records.size()); ++row) {
        auto* item =
            new QTableWidgetItem(QIcon(QPixmap::fromImage(records[size_t(row)].tbcol_image)), QString());
        item->setToolTip(QString::fromStdString(records[size_t(row)].filename));
        setItem(row, 0, item);
    }
    if (selected >= 0 && selected < rowCount()) selectRow(selected);
}

int TRNDockIconTable::selectedRow() const {
    const auto rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void TRNDockIconTable::selectRow(int row) {
    // Any out-of-range row, -1 included, clears the selection instead.
    if (row < 0 || row >= rowCount()) {
        clearSelection();
        return;
    }
    QTableWidget::selectRow(row);
}

void TRNDockIconTable::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        const int row = selectedRow();
        // Rows below BuiltInRows hold the built-in sets and cannot be deleted. With no selection
        // the key does nothing, and in no case is it passed to the base class.
        if (row >= 0 && row < BuiltInRows)
            emit beep();
        else if (row >= 0)
            emit deleteDockRecordObject(row);
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void TRNDockIconTable::dragEnterEvent(QDragEnterEvent* event) {
    if (droppedIconFiles(event->mimeData()).empty()) {
        event->ignore();
        return;
    }
    _dragging = true;
    viewport()->update();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TRNDockIconTable::dragMoveEvent(QDragMoveEvent* event) {
    // The whole table is the target, wherever the pointer is.
    if (droppedIconFiles(event->mimeData()).empty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TRNDockIconTable::dragLeaveEvent(QDragLeaveEvent* event) {
    _dragging = false;
    viewport()->update();
    event->accept();
}

void TRNDockIconTable::dropEvent(QDropEvent* event) {
    const auto files = droppedIconFiles(event->mimeData());
    // _dragging is cleared before the files are checked, so the frame disappears even when the
    // drop is refused.
    _dragging = false;
    viewport()->update();
    if (files.empty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit acceptDockIconDrag(files);
}

void TRNDockIconTable::paintEvent(QPaintEvent* event) {
    QTableWidget::paintEvent(event);
    if (!_dragging) return;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 5));
    // Painted after the base class so the frame lies over the rows; the inset keeps most of the
    // 5-pixel pen inside the viewport.
    painter.drawRect(viewport()->rect().adjusted(2, 2, -3, -3));
}

} // namespace tarnolux
