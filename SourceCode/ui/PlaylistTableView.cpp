// The playlist table's keys, context menu and drag image.

#include "DragImage.h"
#include "PlaylistStore.h"
#include "PlaylistTable.h"
#include "PlaylistTableRules.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>

namespace tarnolux {

void PlaylistTable::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Control and Meta both count as the command modifier.
    const bool command = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    // Unset command callbacks are skipped instead of being called.
    const auto run = [](const std::function<void()>& action) {
        if (action) action();
    };
    if (!command) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter restarts: when something is playing, it is stopped first and the selected
            // track is played afresh. The isPlaying callback is asked when it is set, and the
            // player otherwise.
            if (commands.isPlaying ? commands.isPlaying() : player.isactivemodFile()) run(commands.stop);
            run(commands.play);
            return;
        case Qt::Key_Space:
            run(commands.play);
            return;
        case Qt::Key_Left:
            run(commands.prev);
            return;
        case Qt::Key_Right:
            run(commands.next);
            return;
        case Qt::Key_Home:
            jumptokey(41);
            return;
        case Qt::Key_End:
            jumptokey(43);
            return;
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            // Without a delete callback, the key falls through to QTableView's own handling.
            if (!commands.deleteOnKeyDown) break;
            // Alt passes 1, the same code as the menu's "Delete from Library"; a plain press
            // passes 0, like "Delete".
            commands.deleteOnKeyDown(modifiers & Qt::AltModifier ? 1 : 0);
            return;
        default:
            break;
        }
    }
    // Initials from the slash to the lower-case z select; every other key is the table's own.
    const QString typed = event->text();
    // Only one-character texts typed without Alt or a command modifier count, so shortcuts still
    // reach QTableView.
    if (!command && !(modifiers & Qt::AltModifier) && typed.size() == 1 && typed[0].unicode() >= 47 &&
        typed[0].unicode() <= 122) {
        jumptokey(typed[0].unicode());
        return;
    }
    QTableView::keyPressEvent(event);
}

void PlaylistTable::buildContextMenu() {
    contextMenu->setObjectName("playlistMenu");
    // Each action's object name is what updateContextMenu looks up to enable it, so the names in
    // both places must match.
    const auto add = [this](const char* name, const QString& title, std::function<void()> action) {
        QAction* item = contextMenu->addAction(title);
        item->setObjectName(name);
        connect(item, &QAction::triggered, this, [action = std::move(action)] { action(); });
    };
    add("menuPlay", "Play", [this] {
        if (commands.play) commands.play();
    });
    add("menuShowInFolder", "Show in File Manager", [this] { player.showinfinder(); });
    add("menuShowOriginal", "Show Original", [this] { player.showOriginal(); });
    contextMenu->addSeparator();
    add("menuCopy", "Copy", [this] { copy(1); });
    add("menuCopyNames", "Copy Names", [this] { copy(2); });
    add("menuPaste", "Paste", [this] { paste(); });
    contextMenu->addSeparator();
    add("menuDelete", "Delete", [this] {
        if (commands.deleteOnKeyDown) commands.deleteOnKeyDown(0);
    });
    add("menuDeleteFromLibrary", "Delete from Library", [this] {
        if (commands.deleteOnKeyDown) commands.deleteOnKeyDown(1);
    });
}

void PlaylistTable::updateContextMenu() {
    const auto& shown = player.shownRecords();
    const int row = selectedRow();
    // selectedRow can be -1 or beyond a list that has just shrunk; both count as no selection.
    const bool selected = row >= 0 && size_t(row) < shown.size();
    const QMimeData* clipboard = QApplication::clipboard()->mimeData();
    const auto enable = [this](const char* name, bool on) {
        if (QAction* item = contextMenu->findChild<QAction*>(name)) item->setEnabled(on);
    };
    enable("menuPlay", !shown.empty() && bool(commands.play));
    // Web records have no folder to show in the file manager.
    enable("menuShowInFolder", selected && !isWebRecord(shown[size_t(row)]));
    // The main library shows the library's own entries, so "Show Original" is offered only in
    // other playlists.
    enable("menuShowOriginal", selected && player.active_playlist != MainLibraryName);
    enable("menuCopy", selected);
    enable("menuCopyNames", selected);
    // An add or a music-folder move works on the lists meanwhile: no other change until it ends.
    const bool changeable = !player.working();
    // Paste is offered only when the clipboard holds URLs.
    enable("menuPaste", changeable && clipboard != nullptr && clipboard->hasUrls());
    enable("menuDelete", changeable && selected && bool(commands.deleteOnKeyDown));
    enable("menuDeleteFromLibrary", changeable && selected && bool(commands.deleteOnKeyDown));
}

QMenu* PlaylistTable::menuForEvent(const QPoint& at) {
    const QModelIndex index = indexAt(at);
    // A right-click on a row that is already selected keeps the whole selection and only moves the
    // current index; a right-click on an unselected row selects just that row. A click on empty
    // space leaves the selection unchanged.
    if (index.isValid()) {
        if (selectionModel()->isRowSelected(index.row(), QModelIndex()))
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        else
            selectRow(index.row());
    }
    updateContextMenu();
    return contextMenu;
}

void PlaylistTable::contextMenuEvent(QContextMenuEvent* event) {
    menuForEvent(event->pos())->popup(event->globalPos());
    event->accept();
}

QImage PlaylistTable::dragImage(int files) const {
    QImage row;
    const std::vector<int> rows = selectedRows();
    // Only a drag of one file shows a picture of its row. A drag of several files shows the count
    // badge on an empty placeholder.
    if (files < 2 && !rows.empty()) {
        // The dragged row as the table shows it, at most 400 pixels of it.
        const int top = rowViewportPosition(rows.front());
        row = viewport()
                  ->grab(QRect(0, top, std::min(viewport()->width(), 400), rowHeight(rows.front())))
                  .toImage();
    }
    // composeDragImage always receives a non-null image, even when there is no selection or the
    // grab fails.
    if (row.isNull()) row = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    return composeDragImage(row, files, KVBadge::createBadgeWithNumber(files));
}

void PlaylistTable::startDrag(Qt::DropActions) {
    const QModelIndexList rows = selectionModel()->selectedRows();
    // Without a selection there is no drag.
    if (rows.isEmpty()) return;
    QMimeData* data = model->mimeData(rows);
    if (data == nullptr) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // The badge count is the number of URLs, which equals the number of distinct dragged rows.
    const QImage image = dragImage(int(data->urls().size()));
    drag->setPixmap(QPixmap::fromImage(image));
    // The pointer holds the image's bottom-left corner.
    drag->setHotSpot(QPoint(0, image.height() - 1));
    // Copy is the only action offered and the default, so the source list is never changed by the
    // drag itself.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

} // namespace tarnolux
