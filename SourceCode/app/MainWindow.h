#pragma once

// The player window: transport buttons, the play-action pop-up, volume and position sliders, the
// status line, the Controls and Back ends menus, and the playlist table in the middle. Each
// control keeps its outlet's name as its object name. Texts from files are shown as plain text.

#include "PlaylistUi.h"
#include "Transport.h"

#include <QIcon>
#include <QMainWindow>

#include <functional>
#include <vector>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;

namespace tarnolux {

class TRNStatusLine;

// A tool tip that shows the text as it is: Qt would read a text that looks like markup as markup.
QString plainToolTip(const QString& text);

enum class TransportSymbol { Previous, Play, Pause, Stop, Next };
// The symbol drawn in the colour, at the usual icon sizes.
QIcon transportIcon(TransportSymbol symbol, const QColor& color);

class MainWindow : public QMainWindow, public PlaylistUi {
    Q_OBJECT
  public:
    explicit MainWindow(Transport& transport, modplayer& player, QWidget* parent = nullptr);

    // The playlist table goes in the middle of the window.
    void setPlaylistWidget(QWidget* table);
    // The back ends' menu items, after they were registered.
    void buildBackEndMenu();
    // Shows what the transport and the player state now.
    void showTransport();
    // The main window's status text, outside of what plays (start-up, saving).
    void setStatusText(const QString& text);

    // The window's part of the library's interface: the status text and the progress spinner.
    void setStatusText(const std::string& text, bool leftAligned) override;
    void setProgress(bool running) override;
    void setSummary(const std::string& text) override;
    // The search field: its text filters the shown playlist.
    std::string searchText() const override;
    void setSearchText(const std::string& text) override;
    // An alert whose default button keeps; true when the other one was chosen.
    void alert(const std::string& title, const std::string& message) override;
    bool confirm(const std::string& title, const std::string& message, const std::string& keep,
                 const std::string& remove) override;
    // The playlist drawer follows the playlist shown.
    void selectPlaylistInDrawer(const std::string& name) override {
        if (drawerSelect) drawerSelect(name);
    }
    std::function<void(const std::string&)> drawerSelect;
    // The numbers of a long job go to the tray icon.
    void setDockNumbers(const std::vector<int>& numbers) override {
        if (dockNumbers) dockNumbers(numbers);
    }
    std::function<void(const std::vector<int>&)> dockNumbers;

    // The playlist summary under the table; hidden with the playlist window's status bar.
    TRNStatusLine* statusLine() const { return summary; }
    void setStatusLineVisible(bool visible);
    // The Window menu, made on first use.
    QMenu* windowMenu();

    QLabel* textplay = nullptr;
    QPushButton* buttonplay = nullptr;
    bool buttonShowsPause = false;
    QSlider* positioncontrol = nullptr;
    QSlider* volumecontrol = nullptr;
    QComboBox* menuplayaction = nullptr;
    QLineEdit* searchField = nullptr;
    QAction* menuAutoLibChange = nullptr;
    std::vector<QAction*> playActionItems; // play once, loop one, loop all, random

  signals:
    void closing();
    // After the controls show the transport's state.
    void transportShown();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildControls();
    void buildMenus();

    Transport& transport;
    modplayer& player;
    TRNStatusLine* summary = nullptr;
    QMenu* backEndMenu = nullptr;
    QActionGroup* backEndGroup = nullptr;
};

} // namespace tarnolux
