#pragma once

// The preferences window: the "PrefToolbar" with one item per pane and the seven panes. Choosing
// an item shows the empty view while the window's frame moves, in half a second and with its
// top-left corner fixed, to the pane's size; then the pane. The controls edit the general
// settings directly and report each change by its user-defaults key.

#include "GeneralSettings.h"
#include "WindowGeometry.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QListWidget;
class QPropertyAnimation;
class QStackedWidget;
class QToolBar;

namespace tarnolux {

class TRWPrefWindow : public QWidget {
    Q_OBJECT
  public:
    explicit TRWPrefWindow(GeneralSettings& settings, QWidget* parent = nullptr);

    // Every resize of the frame lasts half a second.
    static int animationResizeTime() { return 500; }

    QToolBar* toolbar() const { return prefToolbar; }
    // The toolbar item of a pane; nullptr for an identifier that is not listed.
    QAction* toolbarItem(std::string_view identifier) const;
    // Shows the pane of that tag (switchPrefToolBar:).
    void switchPrefToolBar(int tag);
    // Start-up: the general pane, then the stored one when it names a pane.
    void selectStoredPane(const std::string& identifier);
    // The selected pane's identifier, kept as "SelectedPrefToolbarItem".
    std::string selectedIdentifier() const;
    QWidget* currentView() const;
    QWidget* emptyView() const { return prefEmpty; }
    QWidget* paneView(int tag) const;
    bool isSwitching() const;
    // The frame for a content size, keeping the top-left corner (setToNewSize:).
    QRect setToNewSize(QSize content) const;
    // The height the toolbar adds to the content.
    int chrome() const;

    // The controls take the settings' values.
    void loadSettings();
    // The back ends shown in the output pane.
    void setBackEnds(const std::vector<std::string>& names);
    // The status-line template a click on "Default" restores.
    std::function<std::string()> defaultStatusText;

  signals:
    // A control changed the setting of that user-defaults key.
    void settingChanged(const QString& key);
    // The folder pane's button: choose another music folder (and move the files there).
    void chooseMusicFolder();
    // The font buttons: 1 the status text's font, 2 the playlist's.
    void fontRequested(int tag);
    void paneShown(int tag);

  private:
    void buildToolbar();
    void buildPanes();
    QWidget* buildGeneral();
    QWidget* buildLayout();
    QWidget* buildOutput();
    QWidget* buildFolder();
    QWidget* buildStatus();
    QWidget* buildChat();
    QWidget* buildAdvanced();
    QWidget* newPane(int tag);
    void addBox(QWidget* pane, const char* name, const char* title, bool GeneralSettings::*field,
                const char* key);
    void addText(QWidget* pane, const char* name, std::string GeneralSettings::*field, const char* key);

    GeneralSettings& settings;
    QToolBar* prefToolbar = nullptr;
    QActionGroup* paneItems = nullptr;
    QStackedWidget* stack = nullptr;
    QWidget* prefEmpty = nullptr;
    std::vector<QWidget*> panes; // by tag - 1
    QListWidget* backEnds = nullptr;
    QPropertyAnimation* animation = nullptr;
    int pendingTag = 1;
    std::vector<std::function<void()>> loaders;
};

// The localised label and hint of a pane.
QString prefPaneLabel(const PrefPane& pane);
QString prefPaneHint(const PrefPane& pane);

} // namespace tarnolux
