/*
 * Builds and runs the windows around the player window: a separate playlist window that takes over
 * the table, the status line and the play-mode and search controls, a preferences window, history
 * and about dialogs, and the menu items that open them. The constructor wraps the app's
 * music-folder and error callbacks so the player's stays-on-top level is lowered while they show,
 * then builds the windows and menus. awake applies the stored settings to these windows,
 * collectSettings reads them back for saving, and applyPreference maps each changed preference key
 * to the window, player or transport state it controls. checkontop is the shared switch for the
 * player's stays-on-top flag; it is called with 1 before a modal panel and with 2 after it.
 */
#include "AppWindows.h"

#include "Bundle.h"
#include "ConvertWindow.h"
#include "FrequenzWindow.h"
#include "InformationWindow.h"
#include "Localizable.h"
#include "MainWindow.h"
#include "PlaylistTable.h"
#include "TRWPrefWindow.h"
#include "TarnoluxApp.h"
#include "WindowDocking.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFontDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QLinearGradient>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

namespace tarnolux {

namespace {

// Fixed height given to the status line once it moves into the playlist window.
constexpr int kStatusBarHeight = 22;

// Returns the menu bar's menu with this object name, adding it with the title only when absent, so
// callers in different files share one menu instead of making duplicates.
QMenu* menuNamed(QMainWindow& window, const char* name, const char* title) {
    if (QMenu* menu = window.menuBar()->findChild<QMenu*>(name)) return menu;
    QMenu* menu = window.menuBar()->addMenu(title);
    menu->setObjectName(name);
    return menu;
}

} // namespace

// buildPlaylistWindow runs first because the later steps and awake use the playlist window,
// toolbar and dock it creates; addMenus comes last.
AppWindows::AppWindows(TarnoluxApp& app) : QObject(app.window.get()), app(app) {
    // The default font picker returns nullopt when the dialog is cancelled; the int tag is ignored
    // here.
    chooseFont = [](const QFont& current, int) -> std::optional<QFont> {
        bool chosen = false;
        const QFont font = QFontDialog::getFont(&chosen, current, nullptr, "Font");
        return chosen ? std::optional<QFont>(font) : std::nullopt;
    };
    // Alerts and panels of the start-up and the library come in front of an always-on-top window.
    app.askForMusicFolder = [this, ask = app.askForMusicFolder](const std::string& old) {
        checkontop(1);
        auto chosen = ask ? ask(old) : std::nullopt;
        checkontop(2);
        return chosen;
    };
    app.player.showError = [this, show = app.player.showError](const std::string& text) {
        checkontop(1);
        if (show) show(text);
        checkontop(2);
    };
    buildPlaylistWindow();
    buildPrefWindow();
    buildTextWindows();
    addMenus();
}

// The playlist window is created without a Qt parent, so nothing else would delete it; it and the
// preferences window are deleted here.
AppWindows::~AppWindows() {
    delete prefWindow;
    delete playlistWindow;
}

// The table, the status line and the play-mode and search controls leave the player window for
// the playlist window.
void AppWindows::buildPlaylistWindow() {
    MainWindow& player = *app.window;
    playlistWindow = new QMainWindow(nullptr);
    playlistWindow->setObjectName("playlistWindow");
    playlistWindow->setWindowTitle("Playlist");
    auto* content = new QWidget(playlistWindow);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Adding the table to this layout reparents it out of the player window; the stretch of 1
    // gives it all spare height.
    layout->addWidget(app.table, 1);
    // The status line is looked up by object name in the player window and moved here; if it is
    // absent, statusLine stays null and setStatusBar skips it.
    statusLine = player.findChild<QWidget*>("statusLine");
    if (statusLine) {
        statusLine->setFixedHeight(kStatusBarHeight);
        layout->addWidget(statusLine);
    }
    playlistWindow->setCentralWidget(content);

    playlistToolbar = new QToolBar(playlistWindow);
    playlistToolbar->setObjectName("PlaylistToolbar");
    playlistToolbar->setMovable(false);
    playlistToolbar->setFloatable(false);
    playlistToolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    playlistToolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Adding the play-mode control and the search field to this toolbar moves them out of the
    // player window.
    playlistToolbar->addWidget(player.menuplayaction)->setObjectName("PlayMode");
    // The expanding spacer pushes the search field and the drawer button to the right end.
    auto* space = new QWidget(playlistToolbar);
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    playlistToolbar->addWidget(space);
    playlistToolbar->addWidget(player.searchField)->setObjectName("Search");
    QAction* drawer = playlistToolbar->addAction(
        playlistWindow->style()->standardIcon(QStyle::SP_FileDialogListView), QString());
    drawer->setObjectName("Drawer");
    drawer->setProperty("imageName", "toolbarDrawer.tiff");
    drawer->setToolTip("Show or hide the playlists");
    connect(drawer, &QAction::triggered, this, &AppWindows::toggleDrawer);
    playlistWindow->addToolBar(playlistToolbar);
    // The playlist window starts at the player's width and 400 high; the player then shrinks to
    // its size hint now that the table has left it.
    playlistWindow->resize(player.width(), 400);
    player.resize(player.width(), player.sizeHint().height());

    // The dock keeps the playlist window attached to the player; enabled is read at each use, so
    // it follows the docking preference as it changes.
    dock = new WindowDock(&player, playlistWindow, this);
    dock->enabled = [this] { return app.settings.SetCheckDockWindows; };
}

void AppWindows::buildPrefWindow() {
    prefWindow = new TRWPrefWindow(app.settings);
    // The preferences' reset value for the status text comes from a default-constructed
    // GeneralSettings.
    prefWindow->defaultStatusText = [] { return GeneralSettings().StatusText; };
    connect(prefWindow, &TRWPrefWindow::settingChanged, this, &AppWindows::applyPreference);
    connect(prefWindow, &TRWPrefWindow::fontRequested, this, &AppWindows::setFontStatusText);
    // chooseMusicFolder is a replaceable member; after it runs, showMusicFolder copies the
    // player's state back into the settings and reloads the panes, whether or not a folder was
    // chosen.
    chooseMusicFolder = [this] { app.player.selectmusicplace(); };
    connect(prefWindow, &TRWPrefWindow::chooseMusicFolder, this, [this] {
        if (chooseMusicFolder) chooseMusicFolder();
        showMusicFolder();
    });
}

// The player holds the current music-folder state; the settings are overwritten from it before the
// preferences window reloads.
void AppWindows::showMusicFolder() {
    app.settings.SetUseMusicPlace = app.player.checkusemusic;
    app.settings.TextMusicPlace = app.player.musicFolder;
    prefWindow->loadSettings();
}

void AppWindows::buildTextWindows() {
    historyWindow = new QDialog(app.window.get());
    historyWindow->setObjectName("historyWindow");
    historyWindow->setWindowTitle("History");
    auto* layout = new QVBoxLayout(historyWindow);
    historyText = new QTextBrowser(historyWindow);
    historyText->setObjectName("historyText");
    layout->addWidget(historyText);
    // Ending the dialog in any way is the close button.
    connect(historyWindow, &QDialog::finished, this, [this] {
        if (historySheet) closeHistory();
    });
    // The history text is loaded once here; the about window's text is loaded each time it opens.
    loadRTF("history", historyText);

    aboutWindow = new QDialog(app.window.get());
    aboutWindow->setObjectName("aboutWindow");
    aboutWindow->setWindowTitle("About Tarnolux");
    auto* about = new QVBoxLayout(aboutWindow);
    aboutName = new QLabel(aboutWindow);
    aboutName->setObjectName("aboutName");
    aboutName->setTextFormat(Qt::PlainText);
    about->addWidget(aboutName);
    aboutText = new QTextBrowser(aboutWindow);
    aboutText->setObjectName("aboutText");
    aboutText->setOpenExternalLinks(true);
    about->addWidget(aboutText);
}

void AppWindows::addMenus() {
    MainWindow& player = *app.window;
    QMenu* view = menuNamed(player, "menuView", "&View");
    view->addSeparator();
    QMenu* windowMenu = player.windowMenu();
    windowMenu->addAction("Playlist", QKeySequence("Ctrl+Shift+P"), this, &AppWindows::showPlaylist)
        ->setObjectName("showPlaylist");
    // Kept as a member because awake and collectSettings set and read its check state.
    menuStatusbar = view->addAction("Status Bar", this, &AppWindows::toggleStatusBar);
    menuStatusbar->setObjectName("menuStatusbar");
    menuStatusbar->setCheckable(true);
    view->addAction("Preferences...", QKeySequence::Preferences, this, &AppWindows::showPref)
        ->setObjectName("showPref");
    windowMenu->addAction("Close Window", QKeySequence::Close, this, [this] { myCloseWindow(); })
        ->setObjectName("myCloseWindow");
    QMenu* help = menuNamed(player, "menuHelp", "&Help");
    help->addAction("History", this, &AppWindows::showHistory)->setObjectName("showHistory");
    // License opens the About window first and then replaces its text, since openAbout always
    // loads the about page.
    help->addAction("License", this,
                    [this] {
                        openAbout();
                        showLicense();
                    })
        ->setObjectName("showLicense");
    help->addAction("About Tarnolux", this, &AppWindows::openAbout)->setObjectName("openAbout");
}

// The menu bar is the player window's, but the tracks are selected, searched and played from the
// playlist window as well: the commands' keys work there too. Each command keeps one shortcut,
// which the key triggers once whichever of the two windows is active. A key without a modifier
// (Space) stays with the playlist window's own controls: the table plays with it, the drawer shows
// the playlist, the search field types it.
void AppWindows::shareMenuKeys() {
    // A recursive lambda, hence std::function: submenus are walked depth first and only leaf
    // actions are considered.
    const std::function<void(const QMenu&)> share = [&](const QMenu& menu) {
        for (QAction* action : menu.actions()) {
            if (action->menu()) {
                share(*action->menu());
                continue;
            }
            const QKeySequence key = action->shortcut();
            if (!key.isEmpty() &&
                key[0].keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                playlistWindow->addAction(action);
        }
    };
    // Copies only the shortcuts present when it is called, so it must run after every menu item
    // has been added.
    for (QAction* item : app.window->menuBar()->actions())
        if (item->menu()) share(*item->menu());
}

// Applies the stored settings to the windows; it needs the table, the player's textplay and
// menuAutoLibChange to exist already.
void AppWindows::awake() {
    GeneralSettings& s = app.settings;
    dock->setDocked(s.SetDockWindows);
    menuStatusbar->setChecked(s.menuStatusbar);
    setStatusBar(s.menuStatusbar);
    settransparenz();
    checkontop(2);
    setTexturedWindow(s.CheckBrushed);
    // An empty stored font keeps the default, and a string that does not parse is ignored.
    if (!s.StatusTextFont.bytes.empty()) {
        QFont font;
        if (font.fromString(QString::fromStdString(s.StatusTextFont.bytes)))
            app.window->textplay->setFont(font);
    }
    setPlaylistLayout();
    prefWindow->setBackEnds(app.player.menuControl);
    prefWindow->loadSettings();
    // The automatic choice's menu item and the Output pane's box are one setting.
    connect(app.window->menuAutoLibChange, &QAction::triggered, this, [this] {
        app.settings.SetAutoCheckLib = app.player.checkautolib;
        prefWindow->loadSettings();
    });
}

void AppWindows::applicationDidFinishLaunching() {
    prefWindow->selectStoredPane(app.settings.SelectedPrefToolbarItem);
}

void AppWindows::showAtStart() {
    if (app.settings.SetShowPlaylist && !playlistWindow->isVisible()) showPlaylist();
}

// The reverse of awake for the three values the windows hold themselves: the selected pane, the
// docking state and the status-bar check.
void AppWindows::collectSettings() {
    app.settings.SelectedPrefToolbarItem = prefWindow->selectedIdentifier();
    app.settings.SetDockWindows = dock->docked();
    app.settings.menuStatusbar = menuStatusbar->isChecked();
}

// The window's level as flags: on X11 the window manager keeps it above the others.
void AppWindows::checkontop(int argument) {
    // windowLevelFor decides the level from the argument and the always-on-top setting; only the
    // Status level sets the stays-on-top flag. Once the native window exists the flag is set on
    // it, which avoids setWindowFlag hiding and re-creating a shown widget.
    level = windowLevelFor(argument, app.settings.SetAlwaysonTop);
    const bool above = level == WindowLevel::Status;
    QWidget& player = *app.window;
    if (QWindow* handle = player.windowHandle())
        handle->setFlag(Qt::WindowStaysOnTopHint, above);
    else
        player.setWindowFlag(Qt::WindowStaysOnTopHint, above);
}

void AppWindows::settransparenz() {
    // The setting is passed straight on as the opacity, which Qt takes in the range 0.0 to 1.0.
    app.window->setWindowOpacity(app.settings.TransparenzWindow);
}

// The textured look is a brushed-metal gradient behind the player, playlist and spectrum windows; the
// playlist toolbar is hidden around the change and shown again.
void AppWindows::setTexturedWindow(bool on) {
    textured = on;
    playlistToolbar->hide();
    for (QWidget* window : {static_cast<QWidget*>(app.window.get()), static_cast<QWidget*>(playlistWindow),
                            static_cast<QWidget*>(app.frequenzWindow)}) {
        // The spectrum window may not exist yet; null windows are skipped.
        if (!window) continue;
        window->setProperty("textured", on);
        QPalette palette = window->palette();
        if (on) {
            // ObjectMode with 0 to 1 coordinates stretches the gradient over each window's own
            // height, from light grey at the top to darker grey at the bottom.
            QLinearGradient metal(0, 0, 0, 1);
            metal.setCoordinateMode(QGradient::ObjectMode);
            metal.setColorAt(0, QColor(0xdc, 0xdc, 0xdc));
            metal.setColorAt(1, QColor(0xa0, 0xa0, 0xa0));
            palette.setBrush(QPalette::Window, metal);
        } else {
            // Turning the look off restores the application palette's window brush for that
            // widget.
            palette.setBrush(QPalette::Window, QApplication::palette(window).window());
        }
        window->setPalette(palette);
    }
    playlistToolbar->show();
    app.table->viewport()->update();
}

void AppWindows::setStatusBar(bool on) {
    if (statusLine) statusLine->setVisible(on);
    playlistWindow->update();
}

void AppWindows::toggleStatusBar() {
    setStatusBar(menuStatusbar->isChecked());
}

void AppWindows::setPlaylistRowHeight() {
    // Negative sizes are clamped to 0. A positive size moves the image column to the first visual
    // position; with 0 the columns keep their order.
    const int size = std::max(0, int(app.settings.IconFileSize));
    app.table->setIconSize(size);
    if (size > 0) {
        QHeaderView* header = app.table->horizontalHeader();
        // visualIndex maps the image column's logical index to where it is shown now, which
        // moveSection needs as its source.
        header->moveSection(header->visualIndex(app.table->columnOf("tbcolImage")), 0);
    }
}

void AppWindows::setPlaylistLayout() {
    setPlaylistRowHeight();
    app.table->setAlternatingRowColors(true);
    app.table->setShowGrid(true);
    app.table->viewport()->update();
    checkontop(2);
}

// Finds the drawer dock by the object name addPlaylistDrawer gives it; before the drawer is added
// the button does nothing.
void AppWindows::toggleDrawer() {
    if (QWidget* drawer = playlistWindow->findChild<QWidget*>("playlistDrawer"))
        drawer->setVisible(!drawer->isVisible());
}

// Tag 1 sets the player's status-text font and saves it in the settings; tag 2 sets the table
// font, recomputes the row height and reloads the table. Any other tag, or a cancelled dialog,
// changes nothing.
void AppWindows::setFontStatusText(int tag) {
    if (tag != 1 && tag != 2) return;
    const QFont current = tag == 1 ? app.window->textplay->font() : app.table->font();
    const auto chosen = chooseFont ? chooseFont(current, tag) : std::nullopt;
    if (!chosen) return;
    if (tag == 1) {
        app.window->textplay->setFont(*chosen);
        // The preferences' format field then shows the status text in the chosen font.
        if (auto* field = prefWindow->findChild<QLineEdit*>("formatStatusText")) field->setFont(*chosen);
        app.settings.StatusTextFont.bytes = chosen->toString().toStdString();
    } else {
        app.table->setTableFont(*chosen);
        setPlaylistRowHeight();
        app.table->reloadTable();
    }
}

std::vector<QWidget*> AppWindows::closeOrder() const {
    // Information, preferences, playlist, player, spectrum, conversion, HTML export, history; the
    // sub-song and FAQ windows take their places when they exist.
    QWidget* exportHTMLWindow = app.window->findChild<QDialog*>("exportHTMLWindow");
    // Entries may be null: the export window is looked up by name, and the information, spectrum
    // and conversion windows exist only once added. Callers skip null entries.
    return {app.information,    prefWindow,        playlistWindow,   app.window.get(),
            app.frequenzWindow, app.convertWindow, exportHTMLWindow, historyWindow};
}

// Closes the first window in closeOrder that is visible and active and returns it, or returns
// nullptr when none is; the order decides which one wins.
QWidget* AppWindows::myCloseWindow() {
    for (QWidget* window : closeOrder())
        if (window && window->isVisible() && window->isActiveWindow()) {
            window->close();
            return window;
        }
    return nullptr;
}

// Toggles: a visible playlist window is closed. When opening, the player window is shown first so
// the dock has a window to place against.
void AppWindows::showPlaylist() {
    if (playlistWindow->isVisible()) {
        playlistWindow->close();
        return;
    }
    if (!app.window->isVisible()) app.window->show();
    playlistWindow->show();
    // The first time it opens under the player window, not where the window system puts a new
    // window (over the player window).
    if (!playlistPlaced) {
        playlistPlaced = true;
        dock->placeUnderPlayer();
    }
    // Runs at every opening so the playlist window is put back in place against the player.
    dock->followPlayer();
    playlistWindow->raise();
    playlistWindow->activateWindow();
}

void AppWindows::showPref() {
    if (prefWindow->isVisible()) {
        prefWindow->close();
        return;
    }
    // The table's current icon size is copied into the settings before showMusicFolder reloads the
    // panes, so the pane shows the size in use.
    app.settings.IconFileSize = app.table->playlistModel()->iconSize();
    showMusicFolder();
    prefWindow->show();
    // The first time it opens in the middle of the player window's screen, at the size the pane
    // chosen at start gave it: its panes lay out their controls themselves, so the window's size
    // hint is only the toolbar's.
    if (!prefPlaced) {
        prefPlaced = true;
        // Centres the window's frame on the available area of the player's screen; with no screen
        // the window stays where the window system put it.
        if (QScreen* screen = app.window->screen()) {
            QRect frame = prefWindow->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            prefWindow->move(frame.topLeft());
        }
    }
    prefWindow->raise();
    prefWindow->activateWindow();
}

// Without CheckWindowMode the history is a separate non-modal window, raised without waiting. With
// it, the history is a window-modal sheet over the player: exec blocks here in a nested event loop
// until closeHistory or any other ending finishes it.
void AppWindows::showHistory() {
    if (!app.settings.CheckWindowMode) {
        // The modality is changed only while the window is hidden, since Qt applies a new modality
        // only when a window is shown.
        if (!historyWindow->isVisible()) historyWindow->setWindowModality(Qt::NonModal);
        if (!historyWindow->isVisible()) historyWindow->show();
        historyWindow->raise();
        return;
    }
    app.window->setWindowTitle("History");
    checkontop(1);
    historyWindow->setWindowModality(Qt::WindowModal);
    historySheet = true;
    // Queued so that historyShown runs inside exec's event loop, after the dialog is up.
    QMetaObject::invokeMethod(this, &AppWindows::historyShown, Qt::QueuedConnection);
    historyWindow->exec();
    historyWindow->hide();
}

// In sheet mode it undoes showHistory: historySheet is cleared first so the finished handler does
// not call back in, then the title is restored and exec ends. Otherwise the window is simply
// closed. Both paths restore the level with checkontop(2).
void AppWindows::closeHistory() {
    if (historySheet) {
        historySheet = false;
        app.window->setWindowTitle("Tarnolux");
        if (historyWindow->isVisible()) historyWindow->done(QDialog::Accepted);
    } else {
        historyWindow->close();
    }
    checkontop(2);
}

void AppWindows::openAbout() {
    // The name label is rebuilt from the bundle version each time, and the text is reset to the
    // about page, replacing a license shown earlier.
    aboutName->setText(QString::fromStdString("Tarnolux " + bundleVersion()));
    showAbout();
    aboutWindow->show();
    aboutWindow->raise();
}

void AppWindows::showAbout() {
    loadRTF("about", aboutText);
}

void AppWindows::showLicense() {
    loadRTF("license", aboutText);
}

// Clears the view first, so a missing resource or an unreadable file leaves it empty rather than
// showing the previous page; the file name plus ".html" is read as UTF-8 HTML and the view scrolls
// to the top.
void AppWindows::loadRTF(const char* name, QTextBrowser* view) {
    view->clear();
    const auto path = mac::pathForResource(std::string(name) + ".html");
    if (!path) return;
    QFile file(QString::fromStdString(*path));
    if (!file.open(QIODevice::ReadOnly)) return;
    view->setHtml(QString::fromUtf8(file.readAll()));
    view->moveCursor(QTextCursor::Start);
}

// Called with the key of each changed preference after the settings already hold the new value; it
// copies that value into the player, the transport or the windows. Unknown keys are ignored,
// always-on-top uses argument 0, and docking is applied only when the option turns on.
void AppWindows::applyPreference(const QString& key) {
    const GeneralSettings& s = app.settings;
    if (key == "SetAlwaysonTop")
        checkontop(0);
    else if (key == "TransparenzWindow")
        settransparenz();
    else if (key == "IconFileSize")
        setPlaylistRowHeight();
    else if (key == "CheckBrushed") {
        app.transport.view.texturedWindow = s.CheckBrushed;
        setTexturedWindow(s.CheckBrushed);
    } else if (key == "checkHideExtensions")
        app.table->setHideExtensions(s.checkHideExtensions);
    else if (key == "SetAutoCheckLib") {
        app.player.checkautolib = s.SetAutoCheckLib;
        app.player.setAutoLibChange(2); // the menu item follows the box
        app.window->showTransport();
    } else if (key == "SetExtensionCheck")
        app.player.checkExtension = s.SetExtensionCheck;
    else if (key == "SetUseMusicPlace") {
        app.player.setCheckUseMusic(s.SetUseMusicPlace);
        showMusicFolder();
    } else if (key == "SetAutoUnzip")
        app.player.checkunzip = s.SetAutoUnzip;
    else if (key == "Subdirs")
        app.player.subdir = s.Subdirs;
    else if (key == "UsingCache")
        app.transport.useCache = s.UsingCache;
    else if (key == "SetCheckAppleScript")
        app.transport.checkasactiv = s.SetCheckAppleScript;
    else if (key == "TextAppleScript")
        app.transport.textas = s.TextAppleScript;
    else if (key == "StatusText")
        app.transport.formatStatusText = s.StatusText;
    else if (key == "SetCheckDockWindows" && s.SetCheckDockWindows)
        dock->setdock();
}

} // namespace tarnolux
