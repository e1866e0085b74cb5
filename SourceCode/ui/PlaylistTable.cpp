/*
 * Shows the controller's shown records through a PlaylistTableModel and turns the selection
 * model's indexes into the row numbers the controller works with. The constructor sets up the
 * view, the header, the columns and sort menus and the context menu. Menu items carry the tag 50
 * plus their column's position, and the handlers subtract 50 to get the column back. highlighted
 * keeps the sort column's identifier so that the header's indicator can be set again after every
 * click.
 */
#include "PlaylistTable.h"

#include "FileUrls.h"
#include "Localizable.h"
#include "PlaylistTableRules.h"
#include "RecordSort.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMimeData>
#include <QStyledItemDelegate>
#include <QUrl>

namespace tarnolux {

namespace {

// Dates lose their end when narrowed, every other text its middle.
class ElidingDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // The logical column indexes playlistColumnIdentifiers directly, so the model's columns
        // must be in that list's order.
        const std::string& column = playlistColumnIdentifiers()[size_t(index.column())];
        option->textElideMode = column == "tbcol5" || column == "tbcol6" ? Qt::ElideRight : Qt::ElideMiddle;
        if (column == "tbcolImage") option->decorationAlignment = Qt::AlignCenter;
    }
};

} // namespace

PlaylistTable::PlaylistTable(modplayer& player, QWidget* parent)
    : QTableView(parent), player(player), model(new PlaylistTableModel(player, this)),
      showColumnsMenu(new QMenu(this)), sortColumnsMenu(new QMenu(this)), contextMenu(new QMenu(this)) {
    setObjectName("tablefiles");
    setModel(model);
    setItemDelegate(new ElidingDelegate(this));
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setShowGrid(true);
    setWordWrap(false);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setDragDropOverwriteMode(false);
    setToolTip(QString::fromStdString(localizedString("PlaylistTooltip")));
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    showColumnsMenu->setObjectName("showColumnsMenu");
    const auto& ids = playlistColumnIdentifiers();
    for (size_t i = 0; i < ids.size(); ++i) {
        QString title = playlistColumnTitle(ids[i]);
        // A column with an empty title still gets a readable menu entry.
        QAction* item = showColumnsMenu->addAction(title.isEmpty() ? QStringLiteral("Image") : title);
        item->setCheckable(true);
        // For example, the column at position 3 gets tag 53, and updateColumnsMenu and
        // setVisibleColumnFromMenu subtract 50 to get 3 back.
        item->setData(int(50 + i));
        connect(item, &QAction::triggered, this,
                [this, tag = int(50 + i)] { setVisibleColumnFromMenu(tag); });
    }
    connect(showColumnsMenu, &QMenu::aboutToShow, this, &PlaylistTable::updateColumnsMenu);
    sortColumnsMenu->setObjectName("sortColumnsMenu");
    for (size_t i = 0; i < ids.size(); ++i) {
        // Only sort keys get a sort item, but each tag still encodes the column's position rather
        // than the item's place in the menu.
        if (!isSortKey(ids[i])) continue;
        QAction* item = sortColumnsMenu->addAction(playlistColumnTitle(ids[i]));
        item->setCheckable(true);
        item->setData(int(50 + i));
        connect(item, &QAction::triggered, this, [this, tag = int(50 + i)] { sortColumnFromMenu(tag); });
    }
    connect(sortColumnsMenu, &QMenu::aboutToShow, this, &PlaylistTable::updateSortMenu);
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // A clicked section outside the model's columns is ignored. The indicator is still reset
        // afterwards.
        if (column >= 0 && column < model->columnCount())
            this->player.didClickTableColumn(playlistColumnIdentifiers()[size_t(column)]);
        // The header turns its indicator over by itself; it follows the records instead.
        setHighlightedColumn(highlighted);
    });
    connect(horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            [this](const QPoint& at) { showColumnsMenu->popup(horizontalHeader()->mapToGlobal(at)); });
    // After a reorder the same row numbers point at other records, so the old selection would be
    // wrong.
    connect(model, &PlaylistTableModel::rowsReordered, this, [this] { clearSelection(); });
    // This starts with the image column hidden and a row height for the font alone. storeLayout is
    // still false, so nothing is stored yet.
    setIconSize(0);
    // The image column is as wide as the icons, however small they are.
    horizontalHeader()->setMinimumSectionSize(8);
    // Fixed keeps the user from dragging the image column. Its width changes only through
    // setIconSize and setColumnWidth.
    horizontalHeader()->setSectionResizeMode(columnOf("tbcolImage"), QHeaderView::Fixed);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &PlaylistTable::columnResized);
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { saveColumnLayout(); });
    buildContextMenu();
}

// Reloading keeps the selected rows that still exist, as the rows did not move.
void PlaylistTable::reloadTable() {
    // For example, with rows 2, 5 and 9 selected and 7 rows left after the reload, rows 2 and 5
    // are selected again.
    const std::vector<int> rows = selectedRows();
    const int current = selectedRow();
    model->reload();
    QItemSelection kept;
    for (int row : rows)
        if (row < model->rowCount())
            kept.select(model->index(row, 0), model->index(row, model->columnCount() - 1));
    selectionModel()->select(kept, QItemSelectionModel::Select);
    if (current >= 0 && current < model->rowCount())
        selectionModel()->setCurrentIndex(model->index(current, 0), QItemSelectionModel::NoUpdate);
}

std::vector<int> PlaylistTable::selectedRows() const {
    std::vector<int> rows;
    if (selectionModel() == nullptr) return rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
    // The selection model lists rows in selection order, so they are sorted ascending here.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Answers with the current row when it is selected, otherwise the highest selected row, and -1
// when nothing is selected.
int PlaylistTable::selectedRow() const {
    if (selectionModel() == nullptr || !selectionModel()->hasSelection()) return -1;
    const QModelIndex current = selectionModel()->currentIndex();
    if (current.isValid() && selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return current.row();
    const std::vector<int> rows = selectedRows();
    return rows.empty() ? -1 : rows.back();
}

void PlaylistTable::selectRow(int row) {
    if (row < 0 || row >= model->rowCount()) {
        clearSelection();
        return;
    }
    // The row alone, whatever keys are held: the table view's own selectRow takes them as a
    // click's, so that a command given by key with Ctrl held would add the row to the selection
    // and the next call take it out again, and one with Shift would select all rows up to it.
    const int column =
        std::max(horizontalHeader()->logicalIndexAt(isRightToLeft() ? viewport()->width() : 0), 0);
    const QModelIndex index = model->index(row, column);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void PlaylistTable::setHighlightedColumn(const std::string& identifier) {
    const int column = columnOf(identifier);
    // An identifier that names no column clears highlighted and hides the indicator.
    highlighted = column >= 0 ? identifier : std::string();
    horizontalHeader()->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        horizontalHeader()->setSortIndicator(
            column, runsAscending(player.record, identifier) ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void PlaylistTable::beep() {
    if (windowUi)
        windowUi->beep();
    else
        QApplication::beep();
}

void PlaylistTable::setTableFont(const QFont& font) {
    setFont(font);
    updateRowHeight();
}

// Rows fit the images and at least a line of the table's font.
void PlaylistTable::updateRowHeight() {
    // For example, a font 15 pixels high gives rows of 16, or 32 when the icons are 32. With the
    // images hidden (size 0), the rows take the line height.
    const int line = QFontMetrics(font()).height() + 1;
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(std::max(model->iconSize(), line));
}

void PlaylistTable::copy(int tag) {
    const auto& shown = player.shownRecords();
    const std::vector<int> rows = selectedRows();
    // The rows are sorted, so if the smallest selected row is past the shown list, every selected
    // row is.
    if (rows.empty() || size_t(rows.front()) >= shown.size()) {
        beep();
        return;
    }
    QList<QUrl> urls;
    QString names;
    for (int row : rows) {
        if (size_t(row) >= shown.size()) continue;
        const TrackRecord& record = shown[size_t(row)];
        const QString path = QString::fromStdString(record.fullPath());
        // Web records keep their address as the URL, while other records get a file URL of their
        // full path.
        urls.push_back(isWebRecord(record) ? QUrl(path) : fileUrl(record.fullPath()));
        names += QString::fromStdString(record.tbcol1) + "\n";
    }
    // The clipboard takes ownership of the QMimeData. Tag 2 puts the names on it as text, one per
    // line, and any other tag puts the URLs.
    auto* data = new QMimeData;
    if (tag == 2)
        data->setText(names);
    else
        data->setUrls(urls);
    QApplication::clipboard()->setMimeData(data);
}

void PlaylistTable::paste() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasUrls()) return;
    std::vector<std::string> paths, addresses;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths.push_back(localFilePath(url));
        else if (!url.isEmpty())
            addresses.push_back(url.toString().toStdString());
    }
    // When the clipboard holds any local file, only the files are added, and none of its web
    // addresses is downloaded.
    if (!paths.empty()) {
        player.addDragDroptorecord(paths, -1);
        return;
    }
    // Each address goes to the active playlist. The download is skipped when the controller has no
    // downloadFile.
    player.clearSearch();
    for (const std::string& address : addresses)
        if (player.downloadFile) player.downloadFile(address, player.active_playlist);
    reloadTable();
    player.setPlaylistwindowTitle();
}

int PlaylistTable::selectAllEntries() {
    // The row is read before selectAll changes the current selection.
    const int before = selectedRow();
    selectAll();
    return before;
}

void PlaylistTable::deselectAllEntries(int row) {
    clearSelection();
    // With -1 the table is left with nothing selected.
    if (row != -1) selectRow(row);
}

void PlaylistTable::jumptokey(int code) {
    const auto& shown = player.shownRecords();
    if (shown.empty()) return;
    // When rowForKey finds no row, a beep follows, except for Home (41) and End (43) and except
    // when nothing is selected.
    if (const auto row = rowForKey(shown, selectedRow(), code))
        selectRow(*row);
    else if (code != 41 && code != 43 && selectedRow() >= 0)
        beep();
}

void PlaylistTable::updateColumnsMenu() {
    for (QAction* item : showColumnsMenu->actions()) {
        const int column = item->data().toInt() - 50;
        // An item is checked exactly when its column exists and is shown.
        item->setChecked(column >= 0 && column < model->columnCount() && !isColumnHidden(column));
    }
}

void PlaylistTable::updateSortMenu() {
    for (QAction* item : sortColumnsMenu->actions()) {
        const int column = item->data().toInt() - 50;
        // Only the highlighted column's item is checked, and the items of hidden columns are
        // disabled.
        item->setChecked(!highlighted.empty() && column == columnOf(highlighted));
        item->setEnabled(!isColumnHidden(column));
    }
}

void PlaylistTable::sortColumnFromMenu(int tag) {
    const int column = tag - 50;
    // A hidden or unknown column is ignored, so the menu can sort only by a column that is shown.
    if (column < 0 || column >= model->columnCount() || isColumnHidden(column)) return;
    player.didClickTableColumn(playlistColumnIdentifiers()[size_t(column)]);
}

int PlaylistTable::columnOf(const std::string& identifier) const {
    const auto& ids = playlistColumnIdentifiers();
    const auto found = std::find(ids.begin(), ids.end(), identifier);
    // The answer is the column's position in the identifier list, or -1 when the identifier is
    // absent.
    return found == ids.end() ? -1 : int(found - ids.begin());
}

} // namespace tarnolux
