// The tray icon and its menu, and the icon sets.

#include "Dock.h"
#include "LocalizedText.h"

#include "LauncherEntry.h"
#include "Localizable.h"
#include "MainWindow.h"
#include "PlaylistDrawer.h"
#include "TRNDockIconTable.h"
#include "TarnoluxApp.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>

#include <algorithm>

namespace tarnolux {

namespace {

// User icon sets are kept in the defaults under this key.
constexpr const char* DockRecordKey = "recordDockIcons";
// Side in pixels of the square the chosen icon is scaled to fit.
constexpr int IconSize = 128;

// Menu titles read '&' as a shortcut mark; names from files and users show it as it is.
QString literal(QString title) {
    // Example: "Rock & Roll" becomes "Rock && Roll", which the menu shows with a single '&'.
    return title.replace('&', "&&");
}

} // namespace

// The controller is parented to the main window; the icon table and the menu get no parent here,
// so the destructor frees them. A plain tray click (Trigger) restores a minimized window and
// brings it to the front; other activation reasons are ignored here.
DockController::DockController(TarnoluxApp& app) : QObject(app.window.get()), app(app) {
    table = new TRNDockIconTable;
    connect(table, &TRNDockIconTable::changeDockIcon, this, &DockController::changeDockIcon);
    connect(table, &TRNDockIconTable::deleteDockRecordObject, this, &DockController::deleteDockRecordObject);
    connect(table, &TRNDockIconTable::acceptDockIconDrag, this, &DockController::acceptDockIconDrag);
    connect(table, &TRNDockIconTable::beep, this, [&app] { app.beep(); });
    dynamicMenu = new QMenu;
    dynamicMenu->setObjectName("dynamicMenu");
    connect(dynamicMenu, &QMenu::aboutToShow, this, &DockController::updatedockmenu);
    tray = new QSystemTrayIcon(this);
    tray->setContextMenu(dynamicMenu);
    tray->setToolTip("Tarnolux");
    connect(tray, &QSystemTrayIcon::activated, this, [&app](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger) return;
        if (app.window->isMinimized()) app.window->showNormal();
        app.window->show();
        app.window->raise();
        app.window->activateWindow();
    });
}

DockController::~DockController() {
    delete dynamicMenu;
    // Unless the preferences took it over.
    if (table && !table->parent()) delete table;
}

void DockController::awakeFromNib() {
    // Stored sets have their images shrunk to 64 pixels for the table before the built-in sets are
    // added.
    sets.recordDockIcons = TRNDockController::loadDockRecordFromKey(DockRecordKey, app.defaults);
    for (auto& record : sets.recordDockIcons)
        record.tbcol_image = record.tbcol_image.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    sets.addBuiltIns();
    table->reloadData(sets.recordDockIcons);
    // A stored index outside the list leaves the selection as the table has it; a selectedRow() of
    // -1 falls back to row 0.
    const int stored = int(app.settings.tableDockIconsIndex.value_or(-1));
    if (stored >= 0 && stored < int(sets.recordDockIcons.size())) table->selectRow(stored);
    const int row = std::max(table->selectedRow(), 0);
    plain = TRNDockController::imageNamed(sets.recordDockIcons[size_t(row)].filename)
                .scaled(IconSize, IconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    showIcon(plain);
    // Without a system tray the icon is still set, but the tray entry is never shown.
    if (QSystemTrayIcon::isSystemTrayAvailable()) tray->show();
}

void DockController::save() {
    TRNDockController::saveDockRecord(sets.recordDockIcons, DockRecordKey, app.defaults);
    // Only a selected row overwrites the stored index; with none, the previous index stays.
    if (const int row = table->selectedRow(); row >= 0) app.settings.tableDockIconsIndex = row;
}

QMenu* DockController::applicationDockMenu() {
    // The menu is rebuilt before being handed out, as it is on each aboutToShow.
    updatedockmenu();
    return dynamicMenu;
}

void DockController::updatedockmenu() {
    dynamicMenu->clear();
    dynamicMenu->addAction(localizedText("nowplaying"))->setEnabled(false);
    // Without textplay the status line is just the two spaces of indentation.
    const QString status = app.window->textplay ? app.window->textplay->text() : QString();
    dynamicMenu->addAction(literal("  " + status))->setEnabled(false);
    dynamicMenu->addSeparator();

    // Play is offered when paused or when nothing is active; in both cases the entry calls
    // transport.play().
    const bool showPlay = app.player.ispausedmodFile() || !app.player.isactivemodFile();
    // Adds an entry that calls a bool-taking Transport member, always with false, and then
    // refreshes the transport display.
    const auto command = [this](const char* key, void (Transport::*action)(bool)) {
        dynamicMenu->addAction(localizedText(key), this, [this, action] {
            (app.transport.*action)(false);
            app.window->showTransport();
        });
    };
    dynamicMenu->addAction(localizedText(showPlay ? "play" : "pause"), this, [this] {
        app.transport.play();
        app.window->showTransport();
    });
    command("nexttrack", &Transport::next);
    command("prevtrack", &Transport::prev);
    dynamicMenu->addSeparator();

    playlistMenu = dynamicMenu->addMenu(localizedText("dockplaylisttitle"));
    // Another playlist is not shown while an add or a move works on the one shown.
    playlistMenu->setEnabled(!app.player.working());
    const auto rows = app.defaults.dictionaryArrayForKey(PlaylistDrawer::RowsKey)
                          .value_or(std::vector<mac::PropertyList>{});
    for (const auto& row : rows) {
        const std::string name = row.stringForKey(PlaylistDrawer::RowNameKey).value_or("");
        // Rows without a name are skipped; the active playlist is shown disabled with a stop icon
        // instead of a switch action.
        if (name.empty()) continue;
        QAction* item = playlistMenu->addAction(literal(QString::fromStdString(name)));
        if (name == app.player.active_playlist) {
            item->setEnabled(false);
            item->setIcon(QApplication::style()->standardIcon(QStyle::SP_MediaStop));
        } else {
            connect(item, &QAction::triggered, this, [this, name] { switchPlaylist(name); });
        }
    }
    dynamicMenu->addSeparator();

    const std::pair<const char*, void (Transport::*)()> modes[] = {{"repeatnone", &Transport::setNothing},
                                                                   {"repeatone", &Transport::setLoopOne},
                                                                   {"repeatall", &Transport::setLoopAll},
                                                                   {"shuffleplay", &Transport::setRandom}};
    // The entry whose index equals transport.playaction, the current mode, is disabled, so this
    // order has to follow playaction's numbering.
    for (int mode = 0; mode < 4; ++mode) {
        const auto action = modes[mode].second;
        QAction* item = dynamicMenu->addAction(localizedText(modes[mode].first), this, [this, action] {
            (app.transport.*action)();
            app.window->showTransport();
        });
        item->setEnabled(mode != app.transport.playaction);
    }
}

void DockController::switchPlaylist(const std::string& name) {
    app.drawer.loadPlaylistWithName(name);
    app.window->showTransport();
}

void DockController::changeDockIcon() {
    const int row = table->selectedRow();
    // Row -1 or a row past the sets does nothing; an image that fails to load beeps and keeps the
    // current icon.
    if (row < 0 || row >= int(sets.recordDockIcons.size())) return;
    const QImage image = TRNDockController::imageNamed(sets.recordDockIcons[size_t(row)].filename);
    if (image.isNull()) {
        app.beep();
        return;
    }
    // plain holds the icon without numbers, so setDockIconWithNumbers draws on it fresh each time.
    plain = image.scaled(IconSize, IconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    TRNDockController::updateAppBundleWithIcon(plain);
    showIcon(plain);
}

void DockController::deleteDockRecordObject(int row) {
    if (!sets.removeSet(row)) return;
    table->reloadData(sets.recordDockIcons);
    // After a removal the row above is selected and its icon applied.
    table->selectRow(row - 1);
    changeDockIcon();
}

bool DockController::acceptDockIconDrag(const std::vector<std::string>& paths) {
    const bool added = sets.acceptDockIconDrag(paths);
    table->reloadData(sets.recordDockIcons);
    return added;
}

void DockController::setDockIconWithNumbers(const std::vector<int>& numbers) {
    // Numbers are drawn only when one is positive; all zeros or an empty list restore the plain
    // icon. The launcher entry receives the numbers either way.
    const bool any = std::any_of(numbers.begin(), numbers.end(), [](int n) { return n > 0; });
    showIcon(any ? TRNDockController::setDockIconWithNumbers(numbers, plain) : plain);
    publishLauncherEntry(numbers);
}

void DockController::showIcon(const QImage& image) {
    // shown remembers the image last applied, numbers included.
    shown = image;
    TRNDockController::updateDockIconWithIcon(image);
    tray->setIcon(QIcon(QPixmap::fromImage(image)));
}

void addDock(TarnoluxApp& app) {
    app.dock = new DockController(app);
    // The window's number callback reaches the dock through app.dock, so it uses whichever
    // controller was assigned just above.
    app.window->dockNumbers = [&app](const std::vector<int>& numbers) {
        app.dock->setDockIconWithNumbers(numbers);
    };
}

} // namespace tarnolux
