#pragma once

// The drawer's content: the playlist rows above a bar with the add, smart-list settings and
// delete buttons. The settings button serves the smart lists and "Downloads" (rows 1-4), the
// delete button the user's playlists.

#include "TRNDrawerView.h"

#include <QWidget>

class QPushButton;

namespace tarnolux {

class DrawerPanel : public QWidget {
    Q_OBJECT
  public:
    DrawerPanel(PlaylistDrawer& drawer, QWidget* parent = nullptr);
    TRNDrawerView* view() const { return rows; }

  private:
    TRNDrawerView* rows;
    QPushButton* buttonInfo;
    QPushButton* buttonDelete;
};

} // namespace tarnolux
