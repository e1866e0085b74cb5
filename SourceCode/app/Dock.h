#pragma once

// The program's tray presence: the tray icon with its menu (what plays, the transport commands,
// the playlists, the play modes), the icon sets and their table for the preferences, and the
// numbers of long jobs drawn on the icon and sent to the desktop's launcher.

#include "DockIconSets.h"
#include "TRNDockIconTable.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <string>
#include <vector>

class QMenu;
class QSystemTrayIcon;

namespace tarnolux {

class TarnoluxApp;

class DockController : public QObject {
    Q_OBJECT
  public:
    explicit DockController(TarnoluxApp& app);
    ~DockController() override;

    // Start-up: the stored sets, then the missing built-in ones; the stored row selected and its
    // image shown as the program's icon.
    void awakeFromNib();
    // Quit: the sets and the selected row into the defaults and the settings.
    void save();

    // The tray menu, built anew.
    QMenu* applicationDockMenu();
    void updatedockmenu();

    // The icon-set table's actions.
    void changeDockIcon();
    void deleteDockRecordObject(int row);
    bool acceptDockIconDrag(const std::vector<std::string>& paths);

    // Numbers of a long job (left, done) on the icon; all 0 shows the plain icon again.
    void setDockIconWithNumbers(const std::vector<int>& numbers);
    // The icon shown now.
    QImage currentIcon() const { return shown; }

    DockIconSets sets;
    // For the preferences pane, which takes it over.
    TRNDockIconTable* iconTable() const { return table; }
    QSystemTrayIcon* trayIcon() const { return tray; }
    QMenu* dynamicMenu = nullptr;
    QMenu* playlistMenu = nullptr;

  private:
    void showIcon(const QImage& image);
    void switchPlaylist(const std::string& name);

    TarnoluxApp& app;
    QPointer<TRNDockIconTable> table;
    QSystemTrayIcon* tray = nullptr;
    QImage plain; // the chosen set, without numbers
    QImage shown;
};

// Builds the tray icon and menu, and the icon-set table, for the running program.
void addDock(TarnoluxApp& app);

} // namespace tarnolux
