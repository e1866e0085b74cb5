#include "winplayer/app/PlayerApp.h"

#include "winplayer/app/Associations.h"

#include "platform/win/AnsiText.h"
#include "platform/win/MessageBox.h"
#include "platform/win/SharedField.h"
#include "winplayer/engine/ProgramFolder.h"
#include "winplayer/playlist/HostTuneLookup.h"
#include "winplayer/mainwindow/AboutDialog.h"
#include "winplayer/mainwindow/ProgramIcon.h"
#include "winplayer/setup/SetupDialog.h"
#include "winplayer/skin/SkinButton.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <unistd.h>

namespace {

constexpr UINT Foreground = 0x00010000; // MB_SETFOREGROUND

std::string Caption(const char* suffix) {
    return std::string(PlayerTitle) + suffix;
}

// Moves the file to a name of its own beside it: "<name>.damaged", else "<name>.damaged.2" and on,
// never over a copy kept before. The new name, or empty when it could not be moved.
std::string KeepAside(const std::string& path) {
    for (int n = 1; n <= 999; ++n) {
        std::string aside = path + ".damaged";
        if (n > 1) aside.append(".").append(std::to_string(n));
        // A link is made only where the name is free: no other program's copy is overwritten.
        if (::link(path.c_str(), aside.c_str()) == 0) {
            ::unlink(path.c_str());
            return aside;
        }
        if (errno == EEXIST) continue;
        // A file system without links: the name is checked first.
        std::error_code error;
        if (std::filesystem::exists(aside, error) || error) continue;
        std::filesystem::rename(path, aside, error);
        return error ? std::string() : aside;
    }
    return {};
}

} // namespace

// Marks an operation that may run a nested event loop (a message box): a Close command that
// arrives meanwhile is carried out when the outermost operation has returned.
class PlayerApp::Busy {
  public:
    explicit Busy(PlayerApp& app) : App(app) { ++App.Depth; }
    ~Busy() {
        if (--App.Depth == 0 && App.CloseRequested && !App.Closed) App.FinishCloseOutside();
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

  private:
    PlayerApp& App;
};

PlayerApp::Paths PlayerApp::DefaultPaths() {
    const std::string folder = ProgramFolder();
    return PathsFor(folder, ProgramFolderWritable(folder));
}

PlayerApp::Paths PlayerApp::PathsFor(const std::string& folder, bool writable) {
    const ProgramDataPaths settings = ProgramDataFiles("tiv.ini", folder, writable);
    const ProgramDataPaths playlist = ProgramDataFiles(DefaultPlaylistName, folder, writable);
    return {settings.Write, folder + "plugins/", folder + "tiv",
            playlist.Write, settings.Read,       playlist.Read};
}

PlayerApp::PlayerApp(const Paths& paths, bool ownsFiles)
    : Engine(paths.SettingsFile, paths.PluginFolder, paths.SettingsSource), List(HostTuneLookup(Engine)),
      Control(Engine, List, Handle), Program(paths.Program), DefaultPlaylist(paths.Playlist),
      PlaylistSource(paths.PlaylistSource.empty() ? paths.Playlist : paths.PlaylistSource),
      OwnFiles(ownsFiles) {
    Finished = [](int code) { QCoreApplication::exit(code); };
    DeferredTimer.setSingleShot(true);
    connect(&DeferredTimer, &QTimer::timeout, this, &PlayerApp::DeferredStart);
    WaitingTimer.setInterval(50);
    connect(&WaitingTimer, &QTimer::timeout, this, &PlayerApp::CarryOutHandOvers);
    FinishTimer.setInterval(10);
    connect(&FinishTimer, &QTimer::timeout, this, &PlayerApp::FinishCloseOutside);
    Control.TrayTip = [this](const std::string& tip) { Tray.ChangeTrayTip(tip); };
    Control.BeforeRecording = [this] { CarryOutHandOvers(); };
    Tray.Command = [this](int command) { Command(command); };
    List.PlaylistFileReader = [this](const std::string& path, int index) {
        return InsertPlaylist(path, index);
    };
}

PlayerApp::~PlayerApp() {
    DeferredTimer.stop();
    WaitingTimer.stop();
    FinishTimer.stop();
    if (Window) Window->StopTimers();
    // Ended without the Close command (start-up failed): nothing is saved.
    Engine.Shutdown(false);
    Tray.HideTrayIcon();
    Control.ShowEntry = nullptr;
    if (Window) Window->SetPlaylistPanel(nullptr);
    Playlist.reset();
    Window.reset();
    DestroyWindowHandle(Handle);
}

EntryOptions PlayerApp::Options() const {
    return {Engine.Settings.ResolveSubtunes, Engine.Settings.DefaultPlaytime};
}

bool PlayerApp::Start(const std::optional<std::string>& file) {
    Busy busy(*this);
    Window = std::make_unique<MainWindow>(Handle, Engine, List, Control);
    Window->CloseRequested = [this] { Close(); };
    Window->EndProgram = [this](int code) { End(code); };
    Window->OpenSetup = [this] { return OpenSetup(); };
    Window->ModalGuard = [this](const std::function<void()>& dialog) { RunGuarded(dialog); };
    if (!Engine.Initialise(Handle)) {
        Exit = 2;
        return false;
    }
    CreatePlaylistWindow();
    // Many desktops have no tray: the player runs without its icon, and Minimize leaves the
    // window where the taskbar can bring it back.
    const bool tray = Tray.ShowTrayIcon(ProgramIcon(), PlayerTitle);
    if (tray) Tray.SetTrayMenuDefault(1, false);
    Window->SetTrayAvailable(tray);
    Window->ApplyStoredPlacement();
    RefreshAssociations(Program, DataHome());
    SkinButton::SetToolTipsOff(!Engine.Settings.EnableToolTips);
    LoadDefaultPlaylist();
    Playlist->ShowDefaultPlaylist(PlaylistColumns);
    // A folder brings its tunes, as when it is handed over to a running player. A file of which
    // nothing can be added leaves the saved playlist, and the user learns why once the window shows.
    bool replaced = false;
    const std::string notAdded = file ? Control.ReplaceListWithFile(*file, replaced) : std::string();
    HadFile = replaced;
    Window->SetSliders();
    Window->show();
    if (!notAdded.empty()) Control.ReportNotAdded(notAdded);
    DeferredTimer.start(DeferredDelay);
    return true;
}

// The playlist window under the main window, shown when it was at the last end.
void PlayerApp::CreatePlaylistWindow() {
    Playlist = std::make_unique<PlaylistDialog>(Engine, List, Handle);
    Playlist->ModalGuard = [this](const std::function<void()>& dialog) { RunGuarded(dialog); };
    Window->SetPlaylistPanel(Playlist.get());
    Playlist->SetPlaylistShown(Engine.Settings.WindowVisible);
    Window->Button(MainWindow::Playlist)->SetCheck(Engine.Settings.WindowVisible ? 0 : 1);
    Control.ShowEntry = [this](int row) { Playlist->List().EnsureEntryVisible(row, false); };
}

// The setup dialog at the page shown last. When no sound output is left after OK, the program
// ends as by the Close command (playlist, settings and a recording saved), with exit code -1.
bool PlayerApp::OpenSetup() {
    if (Ending()) return false;
    Busy busy(*this);
    SetupDialog dialog(Engine, {Program, DataHome(), ConfigHome()}, LastSetupPage);
    const QScreen* screen = Window->screen();
    dialog.PlaceBeside(Window->frameGeometry(), screen != nullptr ? screen->availableGeometry() : QRect());
    const bool accepted = dialog.exec() == QDialog::Accepted;
    LastSetupPage = dialog.CurrentPage();
    if (accepted && dialog.OutputLost()) {
        CloseCode = -1;
        Close();
        return true;
    }
    if (accepted && dialog.Playtime() != Engine.Settings.DefaultPlaytime) {
        const int32_t old = Engine.Settings.DefaultPlaytime;
        Engine.Settings.DefaultPlaytime = dialog.Playtime();
        if (Playlist) Playlist->ApplyDefaultPlaytime(old);
    }
    return accepted;
}

// A dialog opened by a window may be a plug-in's: its code is on the stack until it returns,
// so the plug-ins stay loaded until then.
void PlayerApp::RunGuarded(const std::function<void()>& dialog) {
    Busy busy(*this);
    dialog();
}

bool PlayerApp::Ending() const {
    return Closed || CloseRequested;
}

void PlayerApp::DeferredStart() {
    DeferredTimer.stop();
    if (Ending()) return;
    MainLoopLevel = QThread::currentThread()->loopLevel();
    Busy busy(*this);
    if (!Engine.OpenAudio()) return End(-1);
    if (Ending()) return;
    const bool prepared = PrepareFirstEntry();
    if (Ending()) return;
    Started = true;
    Window->SetStartupDone();
    Window->StartDisplayRefresh();
    // A later start's file that came during the report on the first entry takes its place; a
    // file whose tune could not be prepared has been told about once, not again by playing it.
    if (HadFile && prepared && !HandedOver && Waiting.empty()) Control.PlayCurrentEntry();
    if (!Ending()) SignalReady();
}

void PlayerApp::SignalReady() {
    if (ReadySignalled) return;
    ReadySignalled = true;
    if (Ready) Ready();
}

bool PlayerApp::PrepareFirstEntry() {
    StoreShared(Engine.Host.TuneReady, 0);
    List.StartShuffleAtCurrent();
    Control.StopTune();
    if (Control.SelectEntry(true) != 0) return true;
    StoreShared(Engine.Host.ReplayRate, Control.ReplayRate);
    StoreShared(Engine.Host.TuneLength, Control.TuneLength);
    const int32_t result = Engine.PrepareTune(Engine.CurrentFile, Engine.CurrentSubtune);
    if (result != PluginInitFailed && result != PluginNoPluginForFile) return true;
    // The sound output is open and nothing follows the report but the end of the start: a
    // later start's file can play while the report waits for its OK.
    ReportingFirstEntry = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (ReportingFirstEntry && !Ending()) SignalReady();
        },
        Qt::QueuedConnection);
    if (result == PluginInitFailed)
        Control.ReportInitFailed();
    else
        MessageBox(Handle, "File extension not supported !!!", Caption(" - Load error"), MB_OK | Foreground);
    ReportingFirstEntry = false;
    return false;
}

void PlayerApp::LoadDefaultPlaylist() {
    std::error_code missing;
    if (PlaylistSource.empty() || !std::filesystem::exists(PlaylistSource, missing)) return;
    std::string error;
    if (LoadPlaylist(PlaylistSource, List, PlaylistColumns, true, error)) {
        if (!error.empty())
            MessageBox(Handle, Utf8ToAnsi(error), Caption(" - Load error"),
                       MB_OK | MB_ICONWARNING | Foreground);
        return;
    }
    // Kept aside, so that saving the list at the end does not destroy what is left of it.
    const std::string aside = KeepAside(PlaylistSource);
    if (!aside.empty()) error += " It was kept as \"" + aside + "\".";
    MessageBox(Handle, Utf8ToAnsi(error), Caption(" - Load error"), MB_OK | MB_ICONWARNING | Foreground);
}

std::string PlayerApp::SaveDefaultPlaylist() {
    if (Playlist) PlaylistColumns = Playlist->List().Layout();
    std::string error;
    if (!DefaultPlaylist.empty()) SavePlaylist(DefaultPlaylist, List, PlaylistColumns, true, error);
    return error;
}

int PlayerApp::InsertPlaylist(const std::string& path, int index) {
    std::string error;
    const int next = InsertPlaylistFile(List, path, index, error);
    if (error.empty()) return next;
    // Within a drop, a hand-over or a chosen add, what the playlist left out goes into that add's
    // one box.
    if (List.ReportLeftOut)
        List.ReportLeftOut(error);
    else
        MessageBox(Handle, Utf8ToAnsi(error), Caption(" - Load error"), MB_OK | MB_ICONWARNING | Foreground);
    return next;
}

void PlayerApp::Close() {
    if (Ending()) return;
    CloseRequested = true;
    // Inside a dialog or a menu: close it; the operation that opened it ends, then the program.
    CloseOpenWindows();
    if (Depth == 0) FinishCloseOutside();
}

void PlayerApp::CloseOpenWindows() {
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!popup->close()) break;
    }
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (!modal->close()) break;
    }
}

// The end runs from the player's own event loop: the loop of a menu or a message box that is
// still on the stack returns into code that would find the plug-ins and the settings gone.
void PlayerApp::FinishCloseOutside() {
    if (Closed || Depth > 0) return FinishTimer.stop();
    if (MainLoopLevel >= 0 && QThread::currentThread()->loopLevel() > MainLoopLevel) {
        CloseOpenWindows();
        FinishTimer.start();
        return;
    }
    FinishTimer.stop();
    FinishClose();
}

void PlayerApp::FinishClose() {
    StoreShared(Engine.Host.FadeOutStep, 1.0f);
    Control.StopTune();
    if (Playlist) Engine.Settings.WindowVisible = Playlist->PlaylistShown();
    std::string unsaved = OwnFiles ? SaveDefaultPlaylist() : std::string();
    const std::string settings = Engine.Shutdown(OwnFiles);
    if (!settings.empty()) unsaved += (unsaved.empty() ? "" : "\n") + settings;
    if (!unsaved.empty()) {
        // The plug-ins are gone: nothing may refresh from them while the box waits.
        if (Window) Window->StopTimers();
        MessageBox(Handle, Utf8ToAnsi(unsaved), Caption(" - Save error"),
                   MB_OK | MB_ICONWARNING | Foreground);
    }
    End(CloseCode);
}

void PlayerApp::Terminate() {
    // Nobody may be there to answer: what a box would say goes to standard error instead.
    SetMessageBoxHandler(nullptr);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (const auto* box = dynamic_cast<QMessageBox*>(window); box != nullptr && box->isVisible())
            std::fprintf(stderr, "%s\n%s\n", box->windowTitle().toLocal8Bit().constData(),
                         box->text().toLocal8Bit().constData());
    if (Closed) return;
    // An end already under way waits on a box: it goes, and the end goes on.
    if (CloseRequested) return CloseOpenWindows();
    Command(CSystemTray::Exit);
}

void PlayerApp::End(int code) {
    if (Closed) return;
    Closed = true;
    Exit = code;
    DeferredTimer.stop();
    if (Window) Window->StopTimers();
    if (code != 0) Engine.Shutdown(false);
    Tray.HideTrayIcon();
    if (Window) Window->hide();
    if (Finished) Finished(code);
}

bool PlayerApp::HandOverFile(const HandOver& request) {
    if (Ending() || !Window) return false;
    Waiting.push_back(request);
    CarryOutHandOvers();
    if (!Waiting.empty() && !Ending()) WaitingTimer.start();
    return true;
}

void PlayerApp::CarryOutHandOvers() {
    while (!Waiting.empty() && !Ending() && CanCarryOutHandOver()) {
        const HandOver request = std::move(Waiting.front());
        Waiting.pop_front();
        Busy busy(*this);
        ++HandOverDepth;
        if (request) {
            if (Window->HandOver(*request)) HandedOver = true;
        } else {
            Window->ShowNormal();
        }
        --HandOverDepth;
    }
    if (Waiting.empty() || Ending()) WaitingTimer.stop();
}

bool PlayerApp::CanCarryOutHandOver() const {
    // One at a time: a hand-over's own message box must not see its entries replaced.
    if (HandOverDepth > 0 || !(Started || ReportingFirstEntry)) return false;
    // After an emulation failure nothing runs on the machine until the failure has been reported.
    if (LoadShared(Engine.Host.EmulationError) != 0) return false;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || !window->isModal()) continue;
        // What these leave behind does not depend on the tune or the entries they were opened on.
        if (dynamic_cast<SetupDialog*>(window) != nullptr || dynamic_cast<AboutDialog*>(window) != nullptr)
            continue;
        if (const auto* files = dynamic_cast<QFileDialog*>(window);
            files != nullptr && files->acceptMode() == QFileDialog::AcceptOpen)
            continue;
        if (ReportingFirstEntry && dynamic_cast<QMessageBox*>(window) != nullptr) continue;
        return false;
    }
    return true;
}

void PlayerApp::Command(int command) {
    if (Ending() || !Window) return;
    // Tunes play only once the sound output is open.
    const bool transport =
        command != CSystemTray::About && command != CSystemTray::Exit && command != CSystemTray::ToggleWindow;
    if (transport && !Started) return;
    // The left click does nothing while one of the player's dialogs waits for an answer.
    if (command == CSystemTray::ToggleWindow && QApplication::activeModalWidget() != nullptr) return;
    Busy busy(*this);
    Window->Command(command);
}
