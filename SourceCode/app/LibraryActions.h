#pragma once

// The library's menu actions: the open panels for files, a folder and an M3U list, saving the
// shown list as M3U, the search sheet and find-next, deleting, resetting play counts and the
// clean-ups. While a panel is open the window's title names the task.

#include "modplayer.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QWidget;

namespace tarnolux {

class LibraryActions : public QObject {
    Q_OBJECT
  public:
    LibraryActions(modplayer& player, QMainWindow& window);

    // The File and Library menus.
    void addMenus(QMenuBar& bar);
    // Every command of those menus, all but the finds and those kept available: they change the
    // library or a playlist.
    void setListCommandsEnabled(bool enabled);
    // A command of those menus that only shows what is there stays available meanwhile.
    static void keepAvailableWhileWorking(QAction& command);

    // The panels and alerts; tests answer in their place. A chooser gives nothing when cancelled.
    std::function<std::vector<std::string>()> chooseFiles;
    std::function<std::optional<std::string>()> chooseFolder;
    std::function<std::optional<std::string>()> chooseList;
    std::function<std::optional<std::string>(const std::string& name)> chooseSaveFile;
    std::function<void(const std::string& title, const std::string& message)> inform;
    // The search sheet: the text to find, nothing when closed; playFound is its box.
    std::function<std::optional<std::string>(const std::string& text, bool& playFound)> askSearch;

    void loadfiles();
    void loadlist();
    void loadplaylist();
    void saveplaylist();
    void showSearch();
    // Find-next with the sheet's last text.
    void searchnow(bool backwards);

  private:
    // Runs a panel with the window's title naming its task.
    template <class Panel>
    auto withTitle(const std::string& key, Panel panel);

    modplayer& player;
    QMainWindow& window;
    std::string searchText;
    bool playFound = false;
    QMenu* fileMenu = nullptr;
    QMenu* libraryMenu = nullptr;
    qsizetype finds = 0; // the Library menu's first items
};

} // namespace tarnolux
