// The information panel beside the player window.

#include "InformationWindow.h"
#include "LibraryActions.h"
#include "MainWindow.h"
#include "PlaylistTable.h"
#include "TarnoluxApp.h"

#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>

namespace tarnolux {

// The panel is parented to the player window and asks the app, through these callbacks, for the
// selected row, for whether to open as a sheet (CheckWindowMode) and for the beep.
void addInformationWindow(TarnoluxApp& app) {
    auto* info = new InformationWindow(app.player, app.window.get());
    app.information = info;
    info->selectedRow = [&app] { return app.selectedRow(); };
    info->asSheet = [&app] { return app.settings.CheckWindowMode; };
    info->beep = [&app] { app.beep(); };
    QMenu* file = app.window->menuBar()->findChild<QMenu*>("menuFile");
    QMenu* menu = file ? file : app.window->menuBar()->findChild<QMenu*>("menuView");
    if (menu) {
        QAction* show = menu->addAction("Get Info", info, &InformationWindow::showInformation);
        show->setObjectName("showInformation");
        show->setShortcut(QKeySequence("Ctrl+I"));
        // It changes nothing: the panel works while files are added or moved.
        LibraryActions::keepAvailableWhileWorking(*show);
    }
    // The panel follows the table's selection as it changes; app.table is dereferenced here, so
    // the table must exist before this call.
    QObject::connect(app.table->selectionModel(), &QItemSelectionModel::selectionChanged, info,
                     &InformationWindow::followSelection);
}

// Both methods do nothing until addInformationWindow has set information.
void TarnoluxApp::refreshInformation() {
    if (information) information->followSelection();
}

void TarnoluxApp::clearInformationLists() {
    if (information) information->clearInformationLists();
}

} // namespace tarnolux
