// The entry points every plug-in's dialog library has (PluginDialogs.h).
#include "plugins/common/PluginDialogs.h"

#include "plugins/common/PluginConfigDialog.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

bool TivWidgetsAvailable() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

void* TivShowDevelopWindow(QWidget* window) {
    if (window == nullptr) return nullptr;
    window->show();
    // The QPointer clears itself when the widget is deleted elsewhere, which TivCloseDevelopWindow
    // checks before deleting.
    return new QPointer<QWidget>(window);
}

void TivCloseDevelopWindow(void* handle) {
    auto* window = static_cast<QPointer<QWidget>*>(handle);
    if (window == nullptr) return;
    // The widget is deleted only while it still exists and a QApplication is alive, and the handle
    // itself is always freed.
    if (!window->isNull() && TivWidgetsAvailable()) delete window->data();
    delete window;
}

void TivRunConfigDialog(const PluginInfo& info, HWND mainWindow) {
    RunPluginConfigDialog(info, mainWindow);
}
