/*
 * Fills a single-selection list with the player's shown records, one item per record. Each item
 * takes its text from the record's first column and a plain tooltip from its second. Activations
 * and clicks of items are passed on as the widget's own signals.
 */
#include "PlaylistListWidget.h"

#include "MainWindow.h"

namespace tarnolux {

PlaylistListWidget::PlaylistListWidget(modplayer& player, QWidget* parent)
    : QListWidget(parent), player(player) {
    setObjectName("tablefiles");
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemActivated, this, [this] { emit rowActivated(); });
    connect(this, &QListWidget::itemClicked, this, [this] { emit rowClicked(); });
}

void PlaylistListWidget::reloadTable() {
    // The row is read before clear() drops every item; it is set again only if the rebuilt list
    // still has that many rows.
    const int row = selectedRow();
    clear();
    for (const TrackRecord& record : player.shownRecords()) {
        auto* item = new QListWidgetItem(QString::fromStdString(record.tbcol1), this);
        item->setToolTip(plainToolTip(QString::fromStdString(record.tbcol2)));
    }
    if (row >= 0 && row < count()) setCurrentRow(row);
}

int PlaylistListWidget::selectedRow() const {
    // A current row with nothing selected counts as no selection, -1.
    return selectedItems().isEmpty() ? -1 : currentRow();
}

void PlaylistListWidget::selectRow(int row) {
    if (row < 0 || row >= count()) {
        clearSelection();
        return;
    }
    setCurrentRow(row);
    scrollToItem(item(row));
}

} // namespace tarnolux
