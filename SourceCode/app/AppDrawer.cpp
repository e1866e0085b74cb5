// The playlist drawer beside the player window.

#include "MainWindow.h"
#include "TRNDrawerView.h"
#include "TarnoluxApp.h"

#include <QDockWidget>

namespace tarnolux {

void addPlaylistDrawer(TarnoluxApp& app) {
    app.drawer.awake();
    app.drawer.selectPlaylistInDrawer(app.player.active_playlist);
    auto* dock = new QDockWidget("Playlists", app.window.get());
    dock->setObjectName("playlistDrawer");
    auto* view = new TRNDrawerView(app.drawer, dock);
    dock->setWidget(view);
    app.window->addDockWidget(Qt::LeftDockWidgetArea, dock);
    app.window->drawerSelect = [&app, view](const std::string& name) {
        app.drawer.selectPlaylistInDrawer(name);
        view->reload();
    };
}

} // namespace tarnolux
