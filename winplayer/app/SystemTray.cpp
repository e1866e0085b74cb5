#include "winplayer/app/SystemTray.h"

#include "platform/win/AnsiText.h"

#include <QCursor>
#include <QPainter>
#include <QPainterPath>

CSystemTray::CSystemTray() {
    TrayMenu.setObjectName("SYSTRAY");
    const auto item = [this](const char* text, int command) {
        QAction* action = TrayMenu.addAction(text);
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
    SetTrayMenuDefault(0, true);
}

CSystemTray::~CSystemTray() {
    HideTrayIcon();
}

bool CSystemTray::ShowTrayIcon(const QIcon& icon, const std::string& tip, int id) {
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

QIcon PlayerIcon() {
    QIcon icon;
    for (int size : {16, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal unit = size / 16.0;
        painter.setBrush(QColor(40, 52, 96));
        painter.setPen(QPen(QColor(150, 170, 220), unit * 0.75));
        painter.drawRoundedRect(QRectF(0.5 * unit, 0.5 * unit, 15 * unit, 15 * unit), 3 * unit, 3 * unit);
        // A quaver: head and stem with its flag.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(250, 210, 90));
        painter.drawEllipse(QRectF(4 * unit, 9.5 * unit, 4.5 * unit, 3.5 * unit));
        painter.drawRect(QRectF(7.5 * unit, 3 * unit, 1.2 * unit, 8.5 * unit));
        QPainterPath flag;
        flag.moveTo(8.5 * unit, 3 * unit);
        flag.cubicTo(11 * unit, 4 * unit, 12.5 * unit, 6 * unit, 11 * unit, 8.5 * unit);
        flag.cubicTo(11.5 * unit, 6.5 * unit, 10 * unit, 5.5 * unit, 8.5 * unit, 5.2 * unit);
        painter.drawPath(flag);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
