#pragma once

// The smart-list settings sheet: how many tracks "Most Played" holds and how many days back
// "Last Played" and "Last Added" reach. Window-modal; "apply_change" accepts, "cancel_change"
// rejects.

#include "PlaylistDrawer.h"

#include <QDialog>

class QSpinBox;

namespace tarnolux {

class SmartListSheet : public QDialog {
    Q_OBJECT
  public:
    SmartListSheet(const PlaylistDrawer::SmartSettings& settings, QWidget* parent);
    PlaylistDrawer::SmartSettings settings() const;

  private:
    QSpinBox* countTracks;
    QSpinBox* countDays;
    QSpinBox* countDaysAdded;
};

} // namespace tarnolux
