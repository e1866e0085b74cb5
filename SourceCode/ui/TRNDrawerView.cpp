#include "TRNDrawerView.h"

#include <QDragEnterEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

namespace tarnolux {

TRNDrawerView::TRNDrawerView(PlaylistDrawer& drawer, QWidget* parent) : QListWidget(parent), drawer(drawer) {
    setObjectName("tableplaylist");
    setToolTip("Click a playlist to show it; drop folders between the names to make playlists of them");
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    askName = [this](const QString& title, const QString& label,
                     const QString& name) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, title, label, QLineEdit::Normal, name, &ok);
        return ok ? std::optional<QString>(text) : std::nullopt;
    };
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        this->drawer.selectRow(row(item));
        this->drawer.loadplaylist();
    });
    reload();
}

void TRNDrawerView::reload() {
    const QSignalBlocker blocker(this);
    clear();
    for (const std::string& name : drawer.rows()) addItem(QString::fromStdString(name));
    setCurrentRow(drawer.selectedRow());
}

void TRNDrawerView::add_eintrag() {
    if (const auto name = askName("Add Playlist", "Enter the name of the new playlist:", QString()))
        drawer.addPlaylist(name->toStdString(), false);
    reload();
}

void TRNDrawerView::renamePlaylist() {
    const int row = currentRow();
    if (!PlaylistDrawer::renameAllowed(row) || row >= int(drawer.rows().size())) return;
    drawer.selectRow(row);
    if (const auto name =
            askName("Rename Playlist", "New name:", QString::fromStdString(drawer.rows()[size_t(row)])))
        drawer.addPlaylist(name->toStdString(), true);
    reload();
}

void TRNDrawerView::delete_eintrag() {
    drawer.selectRow(currentRow());
    drawer.deleteSelected();
    reload();
}

void TRNDrawerView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        delete_eintrag();
        return;
    case Qt::Key_Space:
        drawer.selectRow(currentRow());
        drawer.loadplaylist();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        renamePlaylist();
        return;
    default:
        if (event->text() == "n") {
            add_eintrag();
            return;
        }
        QListWidget::keyPressEvent(event);
    }
}

void TRNDrawerView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TRNDrawerView::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    // Rows 1-4 take no drops.
    if (index.isValid() && index.row() >= 1 && index.row() < PlaylistDrawer::FixedRows)
        event->ignore();
    else
        event->acceptProposedAction();
}

void TRNDrawerView::dropEvent(QDropEvent* event) {
    std::vector<std::string> items;
    for (const QUrl& url : event->mimeData()->urls())
        items.push_back(url.isLocalFile() ? url.toLocalFile().toStdString() : url.toString().toStdString());
    const QModelIndex index = indexAt(event->position().toPoint());
    // On a row's middle: into that playlist; near its edges or below the rows: new playlists.
    const QRect rect = visualRect(index);
    const bool onRow = index.isValid() && event->position().y() > rect.top() + rect.height() / 4 &&
                       event->position().y() < rect.bottom() - rect.height() / 4;
    const bool taken = onRow ? drawer.dropItemsOnRow(index.row(), items) : drawer.dropFolders(items);
    if (taken) event->acceptProposedAction();
    reload();
}

} // namespace tarnolux
