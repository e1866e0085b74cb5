#pragma once

// A plain list of the shown playlist's file names, with its selection.

#include "PlaylistUi.h"
#include "modplayer.h"

#include <QListWidget>

namespace tarnolux {

class PlaylistListWidget : public QListWidget, public PlaylistUi {
    Q_OBJECT
  public:
    PlaylistListWidget(modplayer& player, QWidget* parent = nullptr);

    void reloadTable() override;
    int selectedRow() const override;
    void selectRow(int row) override;

  signals:
    void rowActivated();
    void rowClicked();

  private:
    modplayer& player;
};

} // namespace tarnolux
