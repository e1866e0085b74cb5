// The playlist drawer beside the playlist window.

#include "AppWindows.h"
#include "DrawerPanel.h"
#include "MainWindow.h"
#include "PlaylistTable.h"
#include "TarnoluxApp.h"

#include <QDockWidget>

namespace tarnolux {

// Builds the drawer as a dock on the playlist window when AppWindows exists, otherwise on the
// player window. The drawer model is woken and set to the active playlist before the panel reads
// it.
void addPlaylistDrawer(TarnoluxApp& app) {
    app.drawer.awake();
    app.drawer.selectPlaylistInDrawer(app.player.active_playlist);
    QMainWindow* host = app.windows ? app.windows->playlistWindow : app.window.get();
    auto* dock = new QDockWidget("Playlists", host);
    dock->setObjectName("playlistDrawer");
    auto* panel = new DrawerPanel(app.drawer, dock);
    app.drawerPanel = panel;
    // The panel is disabled if the player is working at the moment the drawer is built.
    panel->setEnabled(!app.player.working());
    TRNDrawerView* view = panel->view();
    if (app.table) view->setRecordSource(app.table->playlistModel());
    dock->setWidget(panel);
    host->addDockWidget(Qt::LeftDockWidgetArea, dock);
    // Later selections made from the player window go through this callback: the drawer model
    // changes first, then the view reloads to show it.
    app.window->drawerSelect = [&app, view](const std::string& name) {
        app.drawer.selectPlaylistInDrawer(name);
        view->reload();
    };
}

} // namespace tarnolux
