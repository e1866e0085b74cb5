// The application's side of the player on the session bus.

#include "MainWindow.h"
#include "TarnoluxApp.h"

#include <iostream>

namespace tarnolux {

void TarnoluxApp::exportStatus(int playing, const std::string&, const ModFileInfo* song) {
    bus.exportstatus(playing, song);
}

void TarnoluxApp::songChanged(const ModFileInfo& song) {
    bus.songChanged(song);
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
        if (!leftOut.empty()) return leftOut.front().reason;
        if (!app.transport.currentPlayingObj.empty()) return std::string();
        // Taken, but refused as it was to start (a library crashed on it earlier in this run, its
        // sound output did not open): the reason its alert gives, without the file it names.
        std::string why = app.player.lastErrorString;
        const std::string named = "Could not play the file \"" + path + "\": ";
        if (why.compare(0, named.size(), named) == 0) why.erase(0, named.size());
        return why.empty() ? std::string("it could not be played") : why;
    };
    app.scriptCommand.playActionShown = [window] { window->showTransport(); };
    if (!app.bus.registerOnBus())
        std::cerr << "tarnolux: not on the session bus; remote control and status export are off\n";
}

} // namespace tarnolux
