// The player's icon in the desktop's tray: a left click hides or shows the main window, a right
// click opens the tray menu (play control, loading tunes, About, Exit), the tooltip names what
// plays. Every operation but ShowTrayIcon does nothing while the icon is not shown.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <string>

class CSystemTray : public QObject {
    Q_OBJECT
  public:
    static constexpr int TrayId = 183;          // the icon's identifier and its menu's
    static constexpr int ToggleWindow = 101;    // the command a left click sends
    static constexpr size_t TipCharacters = 63; // what the tray shows of a tooltip

    // Commands of the tray menu, as the main window knows them.
    enum MenuCommand {
        About = 1000,
        LoadTunes = 5,
        Play = 1072,
        Pause = 1073,
        Prev = 1074,
        Next = 1075,
        Stop = 1071,
        Exit = 1001
    };

    CSystemTray();
    ~CSystemTray() override;

    // Adds the icon with its tooltip (Windows-1252 text); false when the desktop has no tray.
    bool ShowTrayIcon(const QIcon& icon, const std::string& tip, int id = TrayId);
    void HideTrayIcon();
    // Adds the icon again, for a tray that was restarted.
    bool ReAddTrayIcon();
    bool ChangeTrayIcon(const QIcon& icon);
    // The tooltip, cut to its first 63 characters.
    bool ChangeTrayTip(const std::string& tip);
    // Marks the menu item (by position, or by command identifier) as the default; an identifier
    // no item carries leaves none marked.
    bool SetTrayMenuDefault(int item, bool byPosition);

    enum class Click { Left, Right, Other };
    // A click on the icon: the left one sends ToggleWindow, the right one opens the menu. False
    // for another icon's identifier.
    bool HandleTrayMessage(int id, Click click);

    // Where the chosen commands go (the main window).
    std::function<void(int command)> Command;

    // What the tray shows of a Windows-1252 tooltip.
    static QString TipText(const std::string& tip);

    bool Enabled() const { return Enabled_; }
    QString ToolTip() const { return Tip; }
    QMenu& Menu() { return TrayMenu; }

  private:
    void Activated(QSystemTrayIcon::ActivationReason reason);

    bool Enabled_ = false;
    int Id = TrayId;
    QString Tip;
    QIcon Icon;
    QMenu TrayMenu;
    std::unique_ptr<QSystemTrayIcon> Tray;
};
