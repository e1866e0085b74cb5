/*
 * Builds the tray menu once, and passes each chosen item, and a left click on the icon, to the
 * Command callback as a command number. The icon itself exists only after ShowTrayIcon has found a
 * system tray. Enabled_ then guards the calls that hide, re-add or change it, which return false
 * without a tray. Icon and Tip are kept so that ReAddTrayIcon can restore both.
 */
#include "winplayer/app/SystemTray.h"

#include "platform/win/AnsiText.h"

#include <QCursor>

CSystemTray::CSystemTray() {
    TrayMenu.setObjectName("SYSTRAY");
    const auto item = [this](const char* text, int command) {
        QAction* action = TrayMenu.addAction(text);
        // The object name holds the command number, so that SetTrayMenuDefault can find an action
        // by its command.
        action->setObjectName(QString::number(command));
        connect(action, &QAction::triggered, this, [this, command] {
            if (Command) Command(command);
        });
    };
    item("About Tiv ...", About);
    TrayMenu.addSeparator();
    item("Load tune(s)", LoadTunes);
    TrayMenu.addSeparator();
    item("Play", Play);
    item("Pause", Pause);
    item("Previous tune", Prev);
    item("Next tune", Next);
    item("Stop", Stop);
    TrayMenu.addSeparator();
    item("Exit", Exit);
    // Position 0 is "About Tiv ...", because separators also count as positions.
    SetTrayMenuDefault(0, true);
}

CSystemTray::~CSystemTray() {
    HideTrayIcon();
}

bool CSystemTray::ShowTrayIcon(const QIcon& icon, const std::string& tip, int id) {
    // Cleared first, so that a failed call leaves the icon calls doing nothing.
    Enabled_ = false;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    Id = id;
    Icon = icon;
    Tray = std::make_unique<QSystemTrayIcon>(icon);
    Tray->setContextMenu(&TrayMenu);
    connect(Tray.get(), &QSystemTrayIcon::activated, this, &CSystemTray::Activated);
    Enabled_ = true;
    ChangeTrayTip(tip);
    Tray->show();
    return true;
}

void CSystemTray::HideTrayIcon() {
    if (!Enabled_) return;
    Tray->hide();
    Enabled_ = false;
}

bool CSystemTray::ReAddTrayIcon() {
    if (!Enabled_) return false;
    Tray->hide();
    Tray->setIcon(Icon);
    Tray->setToolTip(Tip);
    Tray->show();
    return true;
}

bool CSystemTray::ChangeTrayIcon(const QIcon& icon) {
    if (!Enabled_) return false;
    Icon = icon;
    Tray->setIcon(icon);
    return true;
}

bool CSystemTray::ChangeTrayTip(const std::string& tip) {
    if (!Enabled_) return false;
    Tip = TipText(tip);
    Tray->setToolTip(Tip);
    return true;
}

QString CSystemTray::TipText(const std::string& tip) {
    // The cut to TipCharacters is made on the ANSI text, before it is converted to UTF-8.
    return QString::fromStdString(AnsiToUtf8(std::string_view(tip).substr(0, TipCharacters)));
}

bool CSystemTray::SetTrayMenuDefault(int item, bool byPosition) {
    QAction* chosen = nullptr;
    const QList<QAction*> actions = TrayMenu.actions();
    if (byPosition) {
        if (item >= 0 && item < actions.size()) chosen = actions[item];
    } else {
        for (QAction* action : actions)
            if (!action->isSeparator() && action->objectName() == QString::number(item)) chosen = action;
    }
    TrayMenu.setDefaultAction(chosen);
    return true;
}

bool CSystemTray::HandleTrayMessage(int id, Click click) {
    // Answers only for the id given to ShowTrayIcon.
    if (id != Id) return false;
    if (click == Click::Right) {
        TrayMenu.popup(QCursor::pos());
    } else if (click == Click::Left && Command) {
        Command(ToggleWindow);
    }
    return true;
}

void CSystemTray::Activated(QSystemTrayIcon::ActivationReason reason) {
    // The context menu opens by itself on a right click.
    if (reason == QSystemTrayIcon::Trigger) HandleTrayMessage(Id, Click::Left);
}
