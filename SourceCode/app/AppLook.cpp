// The spectrum window and the settings of the custom controls.

#include "FrequenzWindow.h"
#include "MainWindow.h"
#include "TarnoluxApp.h"

#include <QMenu>

namespace tarnolux {

// The window's content width is recorded on the app when the window is built, and its Spectrum
// item goes into the player's Window menu.
void addSpectrumWindow(TarnoluxApp& app) {
    auto* window = new FrequenzWindow(app.player, app.window.get());
    app.frequenzWindow = window;
    app.frequenzWindowWidth = window->contentWidth();
    QAction* show = app.window->windowMenu()->addAction("Spectrum", &app, &TarnoluxApp::showFrequenz);
    show->setObjectName("showFrequenz");
    show->setShortcut(QKeySequence("Ctrl+Shift+F"));
    // The wells' colours are saved with the other settings.
    QObject::connect(window->colorBack, &ColorWell::colorChanged, &app, [&app, window] {
        app.settings.ColorForFrequenzBack.bytes = window->colorBack->storedColor().toStdString();
    });
    QObject::connect(window->colorBars, &ColorWell::colorChanged, &app, [&app, window] {
        app.settings.ColorForFrequenzBars.bytes = window->colorBars->storedColor().toStdString();
    });
}

// Does nothing before addSpectrumWindow; afterwards it pushes the saved colour strings back into
// the two wells, the reverse of the handlers installed there.
void TarnoluxApp::applyLookSettings() {
    if (!frequenzWindow) return;
    frequenzWindow->colorBack->restoreColor(QString::fromStdString(settings.ColorForFrequenzBack.bytes));
    frequenzWindow->colorBars->restoreColor(QString::fromStdString(settings.ColorForFrequenzBars.bytes));
}

void TarnoluxApp::showFrequenz() {
    if (frequenzWindow) frequenzWindow->showFrequenz();
}

} // namespace tarnolux
