#pragma once

// The playlist drawer: one row per playlist with its image. A click shows the playlist; Delete
// deletes the row, Space shows it, Return renames it and "n" adds a playlist. Rows from
// "Downloads" on can be dragged to another place below the fixed rows; records dragged from the
// playlist table join the playlist they are dropped on; files and web addresses dropped on a row
// join that playlist and folders dropped between rows become playlists.

#include "PlaylistDrawer.h"

#include <QListWidget>

#include <functional>
#include <optional>

namespace tarnolux {

class PlaylistTableModel;

class TRNDrawerView : public QListWidget {
    Q_OBJECT
  public:
    // The row's image name ("playlistmain", "playlistintel", "playlistnormal").
    static constexpr int ImageRole = Qt::UserRole + 1;
    static constexpr const char* RowMimeType = "application/x-tarnolux-drawer-row";

    TRNDrawerView(PlaylistDrawer& drawer, QWidget* parent = nullptr);

    // The rows and the selection again from the drawer.
    void reload();
    void add_eintrag();
    void renamePlaylist();
    void delete_eintrag();
    // Opens the smart-list settings sheet on the window; its OK stores the settings.
    void show_info();

    // Records dragged out of this table may be dropped on a playlist.
    void setRecordSource(const PlaylistTableModel* table) { recordSource = table; }
    // What a drag of that row carries; none for the rows that stay in place.
    QMimeData* rowMimeData(int row) const;

    // The add/rename sheet: title, label, confirm button and the name to start with; nothing
    // when cancelled.
    std::function<std::optional<QString>(const QString& title, const QString& label, const QString& button,
                                         const QString& name)>
        askName;

  signals:
    // The current row changed, or the rows did.
    void rowChanged(int row);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // Where a drop at that point goes: onto the row, or above it (the row count: below the last).
    struct DropPlace {
        int row;
        bool on;
    };
    DropPlace placeAt(const QPoint& at) const;
    // The row a drag of this view carries; none for other drags.
    std::optional<int> draggedRow(const QMimeData* data) const;
    std::optional<std::vector<TrackRecord>> draggedRecords(const QMimeData* data) const;
    // Whether the drop would be taken, and the action it takes.
    std::optional<Qt::DropAction> dropAction(const QMimeData* data, const QPoint& at) const;

    PlaylistDrawer& drawer;
    const PlaylistTableModel* recordSource = nullptr;
};

} // namespace tarnolux
