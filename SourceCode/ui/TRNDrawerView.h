#pragma once

// The playlist drawer: one row per playlist. A click shows the playlist; Delete deletes the row,
// Space shows it, Return renames it and "n" adds a playlist; files and web addresses dropped on a
// row join that playlist and folders dropped between rows become playlists.

#include "PlaylistDrawer.h"

#include <QListWidget>

#include <functional>
#include <optional>

namespace tarnolux {

class TRNDrawerView : public QListWidget {
    Q_OBJECT
  public:
    TRNDrawerView(PlaylistDrawer& drawer, QWidget* parent = nullptr);

    // The rows and the selection again from the drawer.
    void reload();
    void add_eintrag();
    void renamePlaylist();
    void delete_eintrag();

    // The add/rename sheet: title, label and the name to start with; nothing when cancelled.
    std::function<std::optional<QString>(const QString& title, const QString& label, const QString& name)>
        askName;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    PlaylistDrawer& drawer;
};

} // namespace tarnolux
