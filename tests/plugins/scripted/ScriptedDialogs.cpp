// The scripted plug-ins' dialog library: a develop window that only names itself.
#include "plugins/common/PluginDialogs.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

TIV_DIALOG_EXPORT QWidget* TivCreateScriptedDevelopWindow();

QWidget* TivCreateScriptedDevelopWindow() {
    auto* window = new QDialog;
    window->setObjectName(QStringLiteral("9000"));
    window->setWindowTitle(QStringLiteral("Scripted develop window"));
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(new QLabel(QStringLiteral("ramp renderer"), window));
    return window;
}
