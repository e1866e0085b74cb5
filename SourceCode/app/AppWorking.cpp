// What the window offers while an add or a music-folder move runs. The work runs on this thread
// and lets the window act on input between its files: playback, volume, seeking, scrolling,
// selecting, the search field and the windows go on; what would change the library or the
// playlists under the work is shown unavailable until it ends.

#include "AppWindows.h"
#include "LibraryActions.h"
#include "MainWindow.h"
#include "PlaylistTable.h"
#include "TRWPrefWindow.h"
#include "TarnoluxApp.h"

#include <QHeaderView>
#include <QMenu>

namespace tarnolux {

void TarnoluxApp::showWorking(bool working) {
    const bool enabled = !working;
    // The File and Library menus: adding, removing, clean-ups, converting, exporting.
    if (actions) actions->setListCommandsEnabled(enabled);
    // Sorting reorders the shown playlist.
    table->sortMenu()->menuAction()->setEnabled(enabled);
    table->horizontalHeader()->setSectionsClickable(enabled);
    // Showing another playlist would take the one being added to out from under the add.
    if (drawerPanel) drawerPanel->setEnabled(enabled);
    // The music folder's settings: choosing one moves every file.
    if (windows && windows->prefWindow)
        for (const char* name : {"checkusemusic", "selectMusicPlace", "checkunzip"})
            if (auto* control = windows->prefWindow->findChild<QWidget*>(name)) control->setEnabled(enabled);
}

bool TarnoluxApp::refuseWhileWorking() {
    if (!player.working()) return false;
    beep();
    window->setStatusText(QString(kRefusedWhileWorking));
    return true;
}

} // namespace tarnolux
