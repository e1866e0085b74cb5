#pragma once

// The program's windows around the player window: the playlist window with its toolbar and
// status bar, docked under the player window; the preferences window; the history and about
// windows; the window level for always-on-top, the transparency, the textured look, the
// playlist's row height and the two fonts.

#include "WindowGeometry.h"

#include <QFont>
#include <QObject>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QDialog;
class QLabel;
class QMainWindow;
class QTextBrowser;
class QToolBar;
class QWidget;

namespace tarnolux {

class TarnoluxApp;
class TRWPrefWindow;
class WindowDock;

class AppWindows : public QObject {
    Q_OBJECT
  public:
    explicit AppWindows(TarnoluxApp& app);
    ~AppWindows() override;

    // Start-up with the settings restored: level, transparency, look, row height, docking.
    void awake();
    // The stored preference pane.
    void applicationDidFinishLaunching();
    // The playlist window when it is to be shown at start.
    void showAtStart();
    // What the windows keep in the settings at quit.
    void collectSettings();

    // checkontop: 1 the normal level, anything else the status level while always-on-top is on.
    void checkontop(int argument);
    WindowLevel playerLevel() const { return level; }
    void settransparenz();
    void setTexturedWindow(bool textured);
    void setStatusBar(bool on);
    void toggleStatusBar();
    void setPlaylistRowHeight();
    void setPlaylistLayout();
    void toggleDrawer();
    // Tag 1 the status text's font, tag 2 the playlist's.
    void setFontStatusText(int tag);
    // The keys of the player window's menu commands act in the playlist window as well; once the
    // menus are complete.
    void shareMenuKeys();
    // Closes the first key window of closeOrder(); the one closed, nullptr for none.
    QWidget* myCloseWindow();
    std::vector<QWidget*> closeOrder() const;

    void showPlaylist();
    void showPref();
    void showHistory();
    void closeHistory();
    void openAbout();
    void showAbout();
    void showLicense();

    // A text resource ("about", "license", "history") into a text view; empty when missing.
    static void loadRTF(const char* name, QTextBrowser* view);

    QMainWindow* playlistWindow = nullptr;
    QToolBar* playlistToolbar = nullptr;
    QWidget* statusLine = nullptr;
    TRWPrefWindow* prefWindow = nullptr;
    WindowDock* dock = nullptr;
    QDialog* historyWindow = nullptr;
    QTextBrowser* historyText = nullptr;
    QDialog* aboutWindow = nullptr;
    QLabel* aboutName = nullptr;
    QTextBrowser* aboutText = nullptr;
    QAction* menuStatusbar = nullptr;

    // The font panel; nothing when cancelled.
    std::function<std::optional<QFont>(const QFont& current, int tag)> chooseFont;
    // The music folder pane's button: the controller's folder choice, which moves the files.
    std::function<void()> chooseMusicFolder;

  signals:
    void historyShown();

  private:
    void buildPlaylistWindow();
    void buildPrefWindow();
    void buildTextWindows();
    void addMenus();
    void applyPreference(const QString& key);
    // The pane shows the controller's music folder and box after they changed.
    void showMusicFolder();

    TarnoluxApp& app;
    WindowLevel level = WindowLevel::Normal;
    bool textured = false;
    bool playlistPlaced = false, prefPlaced = false; // opened once, at their first places
    bool historySheet = false;                       // the history window runs as a sheet
};

} // namespace tarnolux
