/*
 * Builds the application controller. The constructor folds in counted plays, wires the player's
 * callbacks to the transport, table and windows, adds menus and starts a one-second timer.
 * awakeFromNib then loads back ends, settings and the library, and applicationWillTerminate
 * collects and saves everything. Results found on other threads reach the interface only as queued
 * calls on this object, and long file work calls keepResponding to run events and learn of a stop.
 * runTarnolux ties these to the event loop, and the hand-over functions pass opened files between
 * starts as one null-separated string.
 */
#include "TarnoluxApp.h"

#include "AppWindows.h"
#include "ConvertWindow.h"
#include "Dock.h"
#include "Downloads.h"
#include "ExportActions.h"
#include "KVArchivHelper.h"
#include "LibraryActions.h"
#include "Localizable.h"
#include "MainWindow.h"
#include "MessageBoxFit.h"
#include "PathText.h"
#include "PlaylistTable.h"
#include "PlaylistStore.h"
#include "TRWPrefWindow.h"
#include "WebActions.h"
#include "platform/desktop/SingleInstance.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QMenuBar>
#include <QMessageBox>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>

namespace tarnolux {

// The initializers depend on member order: plays is built from defaults.path() and transport from
// player, and the header declares defaults, plays, player and transport in that order.
TarnoluxApp::TarnoluxApp(AppOptions options)
    : defaults(options.defaultsPath.empty() ? mac::UserDefaults::standardPath() : options.defaultsPath),
      plays(defaults.path()), player(options.player), transport(player, *this),
      stopRequested(options.stopRequested) {
    // The plays a killed run counted join the lists before anything reads them.
    if (defaults.wasDamaged())
        plays.setAside(defaults.damagedCopy().empty() ? defaults.path() + ".damaged"
                                                      : defaults.damagedCopy());
    else
        plays.foldIntoAtStart(defaults);
    // The destructor clears this hook again before plays goes.
    defaults.afterSave = [this] { plays.settingsSaved(); };
    player.plays = &plays;
    transport.stopplay = true;
    // The clock's tick count, cut to 32 bits, seeds the transport's random state, so each run
    // starts from a different value.
    transport.randomState = uint32_t(std::chrono::system_clock::now().time_since_epoch().count());
    player.defaults = &defaults;
    // The window keeps repainting while an external unpacker runs, and a stop ends it.
    player.unpackArchive = [this](const std::string& path) {
        // An unpack that yields no value is taken as an empty list of files.
        return KVArchivHelper::entpacke(path, [this] { return keepResponding(); })
            .value_or(std::vector<std::string>{});
    };
    player.reader.whileWaiting = [this] { return keepResponding(); };
    player.betweenFiles = [this] { return keepResponding(); };
    player.workChanged = [this](bool working) { showWorking(working); };
    player.reportLeftOut = [this](const std::vector<modplayer::LeftOutFile>& files) { showLeftOut(files); };
    player.reportNotMoved = [this](const std::vector<modplayer::LeftOutFile>& files) { showNotMoved(files); };
    player.showError = [this](const std::string& text) { showErrorText(text); };
    // Found on a thread of its own; the player is released (and that thread ended) before this
    // object goes.
    player.songLengthFound = [this] {
        // Queued, so the transport and the window are touched on this object's thread, not on the
        // thread that found the length.
        QMetaObject::invokeMethod(
            this,
            [this] {
                transport.takeFoundLength();
                window->showTransport();
            },
            Qt::QueuedConnection);
    };
    player.tfmxLengthsFoundAt = [this](const std::string& path) {
        // The path is copied into the queued call because the caller's string may be gone when it
        // runs; information stays null until the information window is added.
        QMetaObject::invokeMethod(
            this,
            [this, path] {
                if (information) information->lengthsFound(path);
            },
            Qt::QueuedConnection);
    };
    // The dialog's paths become std::string; a cancelled dialog gives an empty vector, which
    // addFiles treats as nothing to add.
    chooseFiles = [this] {
        std::vector<std::string> files;
        for (const QString& file :
             QFileDialog::getOpenFileNames(window.get(), "Add Modules", QDir::homePath()))
            files.push_back(file.toStdString());
        return files;
    };
    player.isPlayingRecord = [this](const TrackRecord& r) {
        // A record counts as playing only when both its tbcol1 and its tbcol3 match, so an equal
        // name in another folder is not marked.
        return !transport.currentPlayingObj.empty() && r.tbcol1 == transport.currentPlayingObj &&
               r.tbcol3 == transport.currentPlayingFolder;
    };
    player.stopPlayback = [this] { transport.stop(); };
    player.recordFolderChanged = [this](const std::string& name, const std::string& from,
                                        const std::string& to) {
        // When the playing record itself is moved, the transport follows it to its new folder;
        // other records leave the transport alone.
        if (name == transport.currentPlayingObj && from == transport.currentPlayingFolder)
            transport.currentPlayingFolder = to;
    };
    player.startPlayback = [this] { transport.play(); };
    player.playRecord = [this](const TrackRecord& r) { transport.play(r); };
    // The window must exist first: the table, the actions and the conversion window are parented
    // to it, and it owns them.
    window = std::make_unique<MainWindow>(transport, player);
    table = new PlaylistTable(player, window.get());
    table->setWindowUi(window.get());
    connect(table, &QTableView::doubleClicked, this, [this] {
        transport.doubleclick(true);
        window->showTransport();
    });
    connect(table, &QTableView::clicked, this, [this] { transport.normalaction(); });
    // deleteOnKeyDown gets an int; any non-zero flag is passed to the player as true.
    table->setCommands({.play = [this] { transport.play(); },
                        .stop = [this] { transport.stop(); },
                        .prev = [this] { transport.prev(); },
                        .next = [this] { transport.next(); },
                        .isPlaying = [this] { return player.isactivemodFile(); },
                        .deleteOnKeyDown =
                            [this](int flag) {
                                // While an add or move works, the key is refused instead of
                                // deleting rows from the lists it works on.
                                if (!refuseWhileWorking()) player.deleteonkeydown(flag != 0);
                            }});
    // The table's playing mark follows the window's transportShown signal.
    connect(window.get(), &MainWindow::transportShown, this, &TarnoluxApp::showPlaying);
    // From here the player's table calls reach this table; the destructor sets it back to null.
    player.playlistUi = table;
    window->setPlaylistWidget(table);
    actions = new LibraryActions(player, *window);
    actions->addMenus(*window->menuBar());
    downloads = std::make_unique<Downloads>(player, transport, *window);
    // The tick timer stops while a download runs and starts again when it ends.
    downloads->holdTick = [this](bool running) { running ? timer.stop() : timer.start(); };
    player.downloadFile = [this](const std::string& address, const std::string& playlist) {
        downloads->downloadFile(address, playlist);
    };
    // Menus are looked up by object name; if one is absent its item is simply not added.
    if (QMenu* file = window->menuBar()->findChild<QMenu*>("menuFile"))
        file->addAction("Open Address...", this, [this] { downloads->showUrl(); })->setObjectName("showUrl");
    if (QMenu* library = window->menuBar()->findChild<QMenu*>("menuLibrary"))
        library->addAction("Empty Cache", this, [] { Downloads::deletecache(); })
            ->setObjectName("deletecache");
    convertWindow = new ConvertWindow(window.get());
    connectConversion(*this);
    QMenu* view = window->menuBar()->addMenu("&View");
    view->setObjectName("menuView");
    view->addMenu(table->columnsMenu())->setText("Columns");
    view->addMenu(table->sortMenu())->setText("Sort By");
    addInformationWindow(*this);
    addSpectrumWindow(*this);
    connectMusicFolder(*this);
    windows = new AppWindows(*this);
    addDock(*this);
    // This needs windows, created just above, and dock, which is first used only after addDock has
    // run.
    windows->prefWindow->addToPane(2, "Icon sets:", dock->iconTable());
    addWebActions(*this);
    addExportActions(*this);
    windows->shareMenuKeys();
    keepMessageBoxesOnScreen(*this);
    // One tick per second; downloads pause it through holdTick.
    timer.setInterval(1000);
    connect(&timer, &QTimer::timeout, this, &TarnoluxApp::tick);
    timer.start();
}

// Stops the tick and cuts the links defaults and the player hold into this object before its
// members are destroyed.
TarnoluxApp::~TarnoluxApp() {
    timer.stop();
    defaults.afterSave = nullptr;
    player.plays = nullptr;
    downloads.reset();
    player.playlistUi = nullptr;
    player.defaults = nullptr;
}

bool TarnoluxApp::awakeFromNib() {
    convertOldPlaylists();
    transport.view.statusLine = transport.view.statusToolTip = versionStatusText();
    window->showTransport();
    // Without any back end the start fails: the message goes to the error output and runTarnolux
    // returns 1 before the window shows.
    if (!player.initLibs()) {
        std::cerr << kNoBackEndMessage << "\n";
        return false;
    }
    // The main library is the active playlist unless applySettings finds a restored, non-empty
    // stored name.
    player.active_playlist = MainLibraryName;
    std::error_code ignored;
    // A failure to create the temporary folder is ignored here.
    std::filesystem::create_directories(temporaryFolder(), ignored);

    // PlayListOnce holds until the stored play type is set after the libraries are registered.
    transport.playaction = PlayListOnce;
    // Music preferences and the music-folder check follow only a successful restore; otherwise the
    // first-start values of applySettings apply.
    const bool restored = settings.restore(defaults);
    if (restored) player.loadMusicPreferences(defaults);
    applySettings(restored);
    dock->awakeFromNib();
    table->restoreColumnLayout();
    if (restored) checkMusicFolder();

    player.loadLibraryAtStart();

    player.registerAvailableLibs(settings.TableLibs, settings.SelectLibIndex);
    window->buildBackEndMenu();
    transport.playaction = int(settings.PlayType);
    transport.initplayer();
    exportStatus(0, "", nullptr);
    transport.view.statusLine = transport.view.statusToolTip = versionStatusText();
    window->showTransport();
    windows->awake();
    addBackEndOptions(*this);
    // Both notices come last, once the window and the rest of the interface are set up.
    if (defaults.wasDamaged()) tellDamagedSettings();
    tellPlayFileMessages();
    return true;
}

void TarnoluxApp::tellPlayFileMessages() {
    // The error box writes them to the error output too.
    for (const std::string& message : plays.takeMessages()) player.showError(message);
}

void TarnoluxApp::tellDamagedSettings() {
    std::string message = "The settings and playlists in \"" + defaults.path() +
                          "\" could not be read; Tarnolux starts without them.";
    // Names the kept copy when one exists; otherwise tells that the damaged file stays until the
    // next save.
    message += defaults.damagedCopy().empty()
                   ? " The file could not be copied aside; it is kept until Tarnolux saves."
                   : " The damaged file was kept as \"" + defaults.damagedCopy() + "\".";
    std::cerr << message << "\n";
    // Non-modal and deleted on close, so the start goes on while the warning is open.
    auto* box = new QMessageBox(QMessageBox::Warning, "Settings could not be read",
                                QString::fromStdString(message), QMessageBox::Ok, window.get());
    box->setObjectName("damagedSettings");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void TarnoluxApp::applySettings(bool restored) {
    // Without restored settings the defaults of settings stand, except these two.
    if (!restored) {
        // First start: textured windows, not docked.
        settings.CheckBrushed = true;
        settings.SetDockWindows = false;
    }
    transport.setPlayAction(int(settings.PlayType));
    transport.view.volume = int(settings.VolumeSetting);
    transport.useCache = settings.UsingCache;
    transport.checkasactiv = settings.SetCheckAppleScript;
    transport.textas = settings.TextAppleScript;
    transport.formatStatusText = settings.StatusText;
    transport.view.texturedWindow = settings.CheckBrushed;
    // The player's volume is the transport's, itself taken from the settings just before.
    player.volumecontrol = transport.view.volume;
    player.checkautolib = settings.SetAutoCheckLib;
    player.setAutoLibChange(2);
    player.checkExtension = settings.SetExtensionCheck;
    player.checkusemusic = settings.SetUseMusicPlace;
    player.checkunzip = settings.SetAutoUnzip;
    player.subdir = settings.Subdirs;
    player.musicFolder = settings.TextMusicPlace;
    player.statusLineTag = int(settings.statusLineMode);
    table->setIconSize(int(settings.IconFileSize));
    table->setHideExtensions(settings.checkHideExtensions);
    convertWindow->setConvertSettings(convertSettingsFrom(settings));
    QFont font;
    // The stored font is used only when present and parsable by QFont; otherwise the table keeps
    // its font.
    if (!settings.PlaylistFont.bytes.empty() &&
        font.fromString(QString::fromStdString(settings.PlaylistFont.bytes)))
        table->setTableFont(font);
    if (restored && !settings.activePlaylist.empty()) player.active_playlist = settings.activePlaylist;
    applyLookSettings();
}

void TarnoluxApp::collectSettings() {
    // The reverse of applySettings: the current state of transport, player, table and conversion
    // window is read back into settings, which settings.write later stores.
    settings.PlayType = transport.view.playMenuIndex;
    settings.VolumeSetting = transport.view.volume;
    settings.UsingCache = transport.useCache;
    settings.SetCheckAppleScript = transport.checkasactiv;
    settings.TextAppleScript = transport.textas;
    settings.StatusText = transport.formatStatusText;
    settings.CheckBrushed = transport.view.texturedWindow;
    settings.SetAutoCheckLib = player.checkautolib;
    settings.SetExtensionCheck = player.checkExtension;
    settings.SetUseMusicPlace = player.checkusemusic;
    settings.SetAutoUnzip = player.checkunzip;
    settings.Subdirs = player.subdir;
    settings.TextMusicPlace = player.musicFolder;
    settings.statusLineMode = player.statusLineTag;
    settings.PlaylistFont.bytes = table->font().toString().toStdString();
    settings.IconFileSize = table->playlistModel()->iconSize();
    settings.activePlaylist = player.active_playlist;
    storeConvertSettings(convertWindow->convertSettings(), settings);
    // No selected library is stored as -1.
    settings.SelectLibIndex = player.selectedLibRow ? int64_t(*player.selectedLibRow) : -1;
    std::vector<std::string> rows;
    for (const auto& row : player.recordlib) rows.push_back(row.libcol);
    settings.TableLibs = rows;
    if (!conversionFailed) settings.PlayerVersion = bundleVersion();
}

void TarnoluxApp::applicationDidFinishLaunching(const std::vector<std::string>& files) {
    windows->applicationDidFinishLaunching();
    if (settings.CheckAutoUpdate) web->checkForUpdates(true);
    // The shown playlist is restored before the given files are opened.
    player.restoreShownPlaylist();
    if (!files.empty()) openFiles(files);
    window->showTransport();
}

std::vector<modplayer::LeftOutFile> TarnoluxApp::openFiles(const std::vector<std::string>& files) {
    std::vector<std::string> paths;
    for (const std::string& file : files) {
        // Scheme URLs go to the downloader and are not part of the file list.
        if (isSchemeURL(file)) {
            downloads->handleURLEvent(file);
            continue;
        }
        std::error_code error;
        // Relative names become absolute and "." and ".." parts are removed: "mods/../a.mod" run
        // from /home/u gives /home/u/a.mod; a folder "/home/u/mods/" keeps its slash until the
        // next step drops it, while "/" alone is kept.
        std::string path = std::filesystem::absolute(file, error).lexically_normal().string();
        // A folder named with a slash at its end is reported by its name all the same.
        if (path.size() > 1 && path.back() == '/') path.pop_back();
        paths.push_back(std::move(path));
    }
    std::vector<modplayer::LeftOutFile> leftOut;
    // With no paths the window is still brought forward, so a later start with no files just
    // raises the running one.
    if (!paths.empty()) leftOut = player.openFiles(paths);
    window->showTransport();
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
    return leftOut;
}

int TarnoluxApp::addFiles(const std::vector<std::string>& files) {
    const modplayer::AddScope add(player);
    int first = -1;
    for (const std::string& file : files) {
        std::error_code error;
        const std::string path = std::filesystem::absolute(file, error).lexically_normal().string();
        const int row = player.addNamedFile(path, -1);
        // The first row that was taken: rows -1, 7, 8 for three files give 7, since a refused
        // file's -1 lets a later row count.
        if (first < 0) first = row;
    }
    // With no files there is no reload and no save.
    if (files.empty()) return first;
    reloadTable();
    player.setPlaylistwindowTitle();
    player.savecurrentplaylist();
    return first;
}

void TarnoluxApp::loadlist() {
    if (refuseWhileWorking()) return;
    if (chooseFiles) addFiles(chooseFiles());
}

void TarnoluxApp::applicationWillTerminate() {
    // Runs once: the aboutToQuit handler and runTarnolux's call after the event loop both lead
    // here.
    if (terminated) return;
    terminated = true;
    // From now on keepResponding returns false, so a running add stops.
    ending = true;
    timer.stop();
    transport.quit();
    window->setStatusText("Saving and closing ...");
    player.reportLeftOutFiles(); // an add cut short by the end still tells what it left out
    // Everything below goes into one write at the end: with a large library each write takes
    // long, and a stop asked for by a signal must not wait for several.
    defaults.holdWrites(true);
    player.deleteDuplicates();
    player.savecurrentplaylist();
    // Downloads stop before the cache may be deleted.
    downloads->downloader.stop();
    if (settings.DeleteCache) Downloads::deletecache();
    dock->save();
    collectSettings();
    windows->collectSettings();
    settings.write(defaults);
    player.saveMusicPreferences(defaults);
    defaults.holdWrites(false);
    if (!defaults.synchronize()) std::cerr << "Could not save the settings to " << defaults.path() << "\n";
    // The back ends are released only after everything is saved.
    player.releaseLibs();
}

bool TarnoluxApp::keepResponding() {
    // Once ending is set it stays set, so each later call returns false at once without running
    // events.
    if (ending || (stopRequested && stopRequested())) {
        ending = true;
        return false;
    }
    // Only the interface's own thread runs its events (the conversion thread reads files too).
    if (QThread::currentThread() != thread()) return true;
    // While an add or a move reads or moves a file, clicks and keys take effect at once; the
    // commands that would change the lists it works on are unavailable until it ends. Anywhere
    // else (a file tried before it plays, a nested wait) they stay queued for the moment.
    if (!responding) {
        // Guards against reentry: a call made from inside processEvents returns without running
        // events again.
        responding = true;
        // otherEventsRun is true while these events run and then set back to its earlier value, so
        // an outer state is kept.
        const bool others = std::exchange(player.otherEventsRun, true);
        QCoreApplication::processEvents(
            player.takesInput() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents, 10);
        player.otherEventsRun = others;
        responding = false;
    }
    // A stop asked for during those events is seen before returning.
    if (stopRequested && stopRequested()) ending = true;
    return !ending;
}

void TarnoluxApp::showLeftOut(const std::vector<modplayer::LeftOutFile>& files) {
    // The head counts the files: one gives "1 file was not added:", three give "3 files were not
    // added:".
    showFileList(files, "leftOutReport", "Files not added",
                 files.size() == 1 ? QString("1 file was not added:")
                                   : QString("%1 files were not added:").arg(files.size()));
}

void TarnoluxApp::showNotMoved(const std::vector<modplayer::LeftOutFile>& files) {
    showFileList(files, "notMovedReport", "Files not moved",
                 files.size() == 1 ? QString("1 file was not moved:")
                                   : QString("%1 files were not moved:").arg(files.size()));
}

void TarnoluxApp::showNotZipped(const std::vector<modplayer::LeftOutFile>& files) {
    showFileList(files, "notZippedReport", "Tracks not in the zip",
                 files.size() == 1 ? QString("1 track is not in the zip:")
                                   : QString("%1 tracks are not in the zip:").arg(files.size()));
}

void TarnoluxApp::showFileList(const std::vector<modplayer::LeftOutFile>& files, const QString& name,
                               const QString& title, const QString& head) {
    QString list;
    // The box's list scrolls; beyond this many files a list is no longer read.
    constexpr size_t kListed = 1000;
    // Each file takes two lines, its name and reason, then the full path indented; with 1005
    // files, 1000 are listed and "and 5 more" ends the list.
    for (size_t i = 0; i < files.size() && i < kListed; ++i)
        list += QString::fromStdString(fileNameOf(files[i].path)) + ": " +
                QString::fromStdString(files[i].reason) + "\n    " + QString::fromStdString(files[i].path) +
                "\n";
    if (files.size() > kListed) list += QString("and %1 more\n").arg(files.size() - kListed);
    // The whole list goes to the error output first, even when no box follows.
    std::cerr << head.toStdString() << "\n" << list.toStdString();
    if (terminated || ending) return; // the error output has it
    // Not modal: nothing waits for the user to read it.
    auto* box = new QMessageBox(QMessageBox::Information, title, head, QMessageBox::Ok, window.get());
    box->setObjectName(name);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    // The list scrolls in part of the screen; long paths scroll sideways instead of wrapping.
    setFittingText(*box, BoxText::Informative, list, false);
    box->setWindowModality(Qt::NonModal);
    box->show();
    // The box takes its size as it is shown, after it was placed.
    keepOnScreen(*box);
}

// Not modal: an error of one file (a track that cannot play while a list plays through) must not
// hold an add, the playback of the next track or anything else until it is read. Errors that come
// while the box is open are added to it.
void TarnoluxApp::showErrorText(const std::string& text) {
    std::cerr << text << "\n";
    if (terminated || ending) return;
    constexpr int kShown = 10;
    const QString message = QString::fromStdString(text);
    // errorBox is a QPointer, so a box that deleted itself on close reads as null and a new box is
    // made.
    if (errorBox && errorBox->isVisible()) {
        QStringList texts = errorBox->property("texts").toStringList();
        texts.append(message);
        while (texts.size() > kShown) texts.removeFirst();
        errorBox->setProperty("texts", texts);
        // The box grows with its texts up to part of the screen; then they scroll, the newest
        // in view.
        setFittingText(*errorBox, BoxText::Main, texts.join("\n\n"), true);
        keepOnScreen(*errorBox);
        // Over the windows the user went to since it opened (the library window): grown, it
        // would reach under them with its button.
        errorBox->raise();
        if (auto* area = errorBox->findChild<QScrollArea*>("messageText"))
            QTimer::singleShot(0, area, [area] {
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            });
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Information, "An error occurred", QString(), QMessageBox::Ok,
                                window.get());
    box->setObjectName("errorReport");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText); // the text quotes file names and library messages
    setFittingText(*box, BoxText::Main, message, true);
    // The box keeps its texts in this property; later errors append to it.
    box->setProperty("texts", QStringList{message});
    box->setWindowModality(Qt::NonModal);
    // Remembered only while it lives; the QPointer clears itself when the box is deleted on close.
    errorBox = box;
    box->show();
    keepOnScreen(*box);
}

void TarnoluxApp::showPlaying() {
    const bool playing = !transport.currentPlayingObj.empty();
    // The model gets folder/name and the playlist of the playing track, or two empty strings when
    // nothing plays; folder /m and name a.mod give /m/a.mod.
    table->playlistModel()->setPlaying(
        playing ? transport.currentPlayingFolder + "/" + transport.currentPlayingObj : std::string(),
        playing ? transport.currentPlayingPlaylist : std::string());
}

void TarnoluxApp::tick() {
    transport.checkplayer();
    // A play the journal could not keep is saved with the lists instead.
    if (countUnsaved && !player.working()) {
        // Cleared before the save is tried, so a failed save is reported once and not retried at
        // each tick.
        countUnsaved = false;
        if (player.savecurrentplaylist())
            std::cerr << "The play was saved with the settings in " << defaults.path() << " instead\n";
        else
            tellPlayNotKept();
    }
    window->showTransport();
    bus.refresh();
}

void TarnoluxApp::playCounted(const TrackRecord& record) {
    // A few hundred bytes, whatever the library's size; on disk within seconds, and a kill keeps it.
    const bool kept = plays.append(record);
    tellPlayFileMessages();
    if (kept) return;
    // Kept for the message tellPlayNotKept shows if the save with the settings fails too.
    unkeptPlay = {record.tbcol1, plays.path(), plays.lastError()};
    std::cerr << "Could not write the play of \"" << record.tbcol1 << "\" to " << plays.path() << " ("
              << plays.lastError() << "); trying to save it with the settings\n";
    countUnsaved = true;
}

void TarnoluxApp::tellPlayNotKept() {
    const auto& [name, journal, error] = unkeptPlay;
    std::cerr << "Could not save the settings to " << defaults.path() << " either: the play of \"" << name
              << "\" is not kept\n";
    // Once per run: with the disk full, every play after it fails the same way.
    if (toldPlayNotKept) return;
    toldPlayNotKept = true;
    player.showError("The play of \"" + name + "\" could not be saved: neither \"" + journal + "\" (" +
                     error + ") nor the settings file \"" + defaults.path() +
                     "\" could be written. Play counts are kept only while Tarnolux runs until a save of "
                     "the settings succeeds.");
}

std::vector<std::vector<TrackRecord>*> TarnoluxApp::recordLists() {
    // Pointers into the player's three record lists; they stay valid as long as the player.
    return {&player.main_record, &player.record, &player.searchrecord};
}

std::optional<int> TarnoluxApp::selectedRow() const {
    const int row = table->selectedRow();
    // The table's -1 for no selection becomes no value.
    return row >= 0 ? std::optional<int>(row) : std::nullopt;
}

void TarnoluxApp::selectRow(int row) {
    table->selectRow(row);
}

void TarnoluxApp::reloadTable() {
    table->reloadTable();
}

void TarnoluxApp::scrollRowToVisible(int row) {
    // The table's selectRow also scrolls the row into view, so this makes the same call.
    table->selectRow(row);
}

std::optional<std::string> TarnoluxApp::download(const std::string& address, bool useCache) {
    return downloads->downloadForPlayback(address, useCache);
}

std::optional<TransportHost::DownloadProgress> TarnoluxApp::downloadInProgress() const {
    return downloads->inProgress();
}

std::vector<std::string> TarnoluxApp::unpackArchive(const std::string& path) {
    return player.unpackArchive ? player.unpackArchive(path) : std::vector<std::string>{};
}

void TarnoluxApp::beep() {
    QApplication::beep();
}

void TarnoluxApp::requestAttention() {
    QApplication::alert(window.get());
}

void TarnoluxApp::storeSelectedRow(const std::string& playlist, int row) {
    // Each playlist's selected row is stored under a key of its own in the defaults.
    defaults.setInteger(playlistIndexKey(playlist), row);
}

int runTarnolux(QApplication& application, const std::vector<std::string>& files, AppOptions options,
                SingleInstance* instance) {
    TarnoluxApp app(std::move(options));
    // A failed start returns 1 before any window is shown.
    if (!app.awakeFromNib()) return 1;
    addPlaylistDrawer(app);
    app.window->show();
    app.windows->showAtStart();
    connectPlayerBus(app);
    // Closing the window also ends an add that is running, the add of the files given here too;
    // closed before the event loop runs, the program ends without it.
    bool closed = false;
    // app and closed live in this function until it returns, so capturing them by reference is
    // valid for the whole loop.
    QObject::connect(app.window.get(), &MainWindow::closing, &application, [&app, &closed] {
        app.endRunningAdd();
        closed = true;
        QApplication::quit();
    });
    app.applicationDidFinishLaunching(files);
    if (instance) serveOpenedFiles(app, *instance);
    const auto end = [&app, instance] {
        app.applicationWillTerminate();
        // Saved: the next start may become the instance.
        if (instance) instance->Release();
    };
    QObject::connect(&application, &QApplication::aboutToQuit, &app, end);
    // If the window was closed during start-up, the event loop is skipped and the status is 0.
    const int status = closed ? 0 : QApplication::exec();
    // Called here as well as on aboutToQuit; the terminated flag makes applicationWillTerminate
    // return at once the second time.
    end();
    return status;
}

// Each name ends with a null byte: {a, b} gives "a\0b\0".
std::string encodeFileList(const std::vector<std::string>& files) {
    std::string bytes;
    for (const std::string& file : files) {
        bytes += file;
        bytes += '\0';
    }
    return bytes;
}

std::vector<std::string> decodeFileList(const std::string& bytes) {
    std::vector<std::string> files;
    // Empty pieces are skipped and a last name without its null is still taken: "a\0\0b" gives {a,
    // b}; an empty string gives no files.
    for (size_t start = 0; start < bytes.size();) {
        const size_t end = std::min(bytes.find('\0', start), bytes.size());
        if (end > start) files.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return files;
}

void setUpHandOver(SingleInstance& instance) {
    instance.AnswerOnReceipt = true;
    // Taken at once means answered at once: a running program that says nothing for this long
    // does not serve its socket (it hangs or is stopped).
    instance.ReceiptLimit = std::chrono::seconds(5);
    instance.AnswerLimit = std::chrono::seconds(5);
}

void serveOpenedFiles(TarnoluxApp& app, SingleInstance& instance) {
    // Every hand-over is answered true; one without content opens no files, yet openFiles still
    // brings the window forward.
    instance.Handler = [&app](const HandOver& request) {
        if (request)
            app.openFiles(decodeFileList(*request));
        else
            app.openFiles({});
        return true;
    };
    // The handler is in place before the instance is ready, so no hand-over arrives without it.
    instance.SetReady();
}

} // namespace tarnolux
