// The application's side of the player on the session bus.

#include "MainWindow.h"
#include "TarnoluxApp.h"

#include <iostream>

namespace tarnolux {

void TarnoluxApp::exportStatus(int playing, const std::string&, const ModFileInfo* song) {
    bus.exportstatus(playing, song);
}

void connectPlayerBus(TarnoluxApp& app) {
    MainWindow* window = app.window.get();
    app.bus.transportChanged = [window] { window->showTransport(); };
    app.bus.raise = [window] {
        if (window->isMinimized()) window->showNormal();
        window->raise();
        window->activateWindow();
    };
    app.bus.quit = [window] { window->close(); };
    app.bus.openFile = [&app](const std::string& path) {
        // Asked to play the file, not to keep it: one that no library plays is neither added nor
        // played, and is told in the add's report as the other files left out are.
        const modplayer::AddScope add(app.player);
        if (std::string why = app.player.leaveOutUnplayableFile(path); !why.empty()) return why;
        const std::vector<modplayer::LeftOutFile> leftOut = app.openFiles({path});
        return leftOut.empty() ? std::string() : leftOut.front().reason;
    };
    app.scriptCommand.playActionShown = [window] { window->showTransport(); };
    if (!app.bus.registerOnBus())
        std::cerr << "tarnolux: not on the session bus; remote control and status export are off\n";
}

} // namespace tarnolux
