// The playlist drawer beside the player window.

#include "DrawerPanel.h"
#include "MainWindow.h"
#include "PlaylistTable.h"
#include "TarnoluxApp.h"

#include <QDockWidget>

namespace tarnolux {

void addPlaylistDrawer(TarnoluxApp& app) {
    app.drawer.awake();
    app.drawer.selectPlaylistInDrawer(app.player.active_playlist);
    auto* dock = new QDockWidget("Playlists", app.window.get());
    dock->setObjectName("playlistDrawer");
    auto* panel = new DrawerPanel(app.drawer, dock);
    TRNDrawerView* view = panel->view();
    if (app.table) view->setRecordSource(app.table->playlistModel());
    dock->setWidget(panel);
    app.window->addDockWidget(Qt::LeftDockWidgetArea, dock);
    app.window->drawerSelect = [&app, view](const std::string& name) {
        app.drawer.selectPlaylistInDrawer(name);
        view->reload();
    };
}

} // namespace tarnolux
