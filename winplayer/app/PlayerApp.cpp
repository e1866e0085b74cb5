#include "winplayer/app/PlayerApp.h"

#include "winplayer/app/Associations.h"

#include "platform/win/AnsiText.h"
#include "platform/win/MessageBox.h"
#include "platform/win/SharedField.h"
#include "winplayer/engine/ProgramFolder.h"
#include "winplayer/playlist/HostTuneLookup.h"
#include "winplayer/mainwindow/ProgramIcon.h"
#include "winplayer/setup/SetupDialog.h"
#include "winplayer/skin/SkinButton.h"

#include <QApplication>
#include <QCoreApplication>
#include <QScreen>

#include <filesystem>

namespace {

constexpr UINT Foreground = 0x00010000; // MB_SETFOREGROUND

std::string Caption(const char* suffix) {
    return std::string(PlayerTitle) + suffix;
}

} // namespace

// Marks an operation that may run a nested event loop (a message box): a Close command that
// arrives meanwhile is carried out when the outermost operation has returned.
class PlayerApp::Busy {
  public:
    explicit Busy(PlayerApp& app) : App(app) { ++App.Depth; }
    ~Busy() {
        if (--App.Depth == 0 && App.CloseRequested && !App.Closed) App.FinishClose();
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

  private:
    PlayerApp& App;
};

PlayerApp::Paths PlayerApp::DefaultPaths() {
    const std::string folder = ProgramFolder();
    return {ProgramDataFile("tiv.ini", folder), folder + "plugins/", folder + "tiv",
            ProgramDataFile(DefaultPlaylistName, folder)};
}

PlayerApp::PlayerApp(const Paths& paths, bool ownsFiles)
    : Engine(paths.SettingsFile, paths.PluginFolder), List(HostTuneLookup(Engine)),
      Control(Engine, List, Handle), Program(paths.Program), DefaultPlaylist(paths.Playlist),
      OwnFiles(ownsFiles) {
    Finished = [](int code) { QCoreApplication::exit(code); };
    DeferredTimer.setSingleShot(true);
    connect(&DeferredTimer, &QTimer::timeout, this, &PlayerApp::DeferredStart);
    Control.TrayTip = [this](const std::string& tip) { Tray.ChangeTrayTip(tip); };
    Tray.Command = [this](int command) { Command(command); };
    List.PlaylistFileReader = [this](const std::string& path, int index) {
        return InsertPlaylist(path, index);
    };
}

PlayerApp::~PlayerApp() {
    DeferredTimer.stop();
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
    HadFile = file.has_value();
    if (HadFile) {
        // A folder brings its tunes, as when it is handed over to a running player.
        List.DeleteAll();
        std::error_code error;
        if (std::filesystem::is_directory(*file, error))
            List.AddFolder(*file, -1, Options());
        else
            List.AddFile(*file, -1, Options());
    }
    Window->SetSliders();
    Window->show();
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
    Busy busy(*this);
    if (!Engine.OpenAudio()) return End(-1);
    if (Ending()) return;
    PrepareFirstEntry();
    if (Ending()) return;
    Started = true;
    Window->SetStartupDone();
    Window->StartDisplayRefresh();
    if (HadFile) Control.PlayCurrentEntry();
    if (Ready && !Ending()) Ready();
}

void PlayerApp::PrepareFirstEntry() {
    StoreShared(Engine.Host.TuneReady, 0);
    List.StartShuffleAtCurrent();
    Control.StopTune();
    if (Control.SelectEntry(true) != 0) return;
    StoreShared(Engine.Host.ReplayRate, Control.ReplayRate);
    StoreShared(Engine.Host.TuneLength, Control.TuneLength);
    const int32_t result = Engine.PrepareTune(Engine.CurrentFile, Engine.CurrentSubtune);
    if (result == PluginInitFailed)
        MessageBox(Handle, "Tune init failed !!!", Caption(" - Internal Error"), MB_OK | Foreground);
    else if (result == PluginNoPluginForFile)
        MessageBox(Handle, "File extension not supported !!!", Caption(" - Load error"), MB_OK | Foreground);
}

void PlayerApp::LoadDefaultPlaylist() {
    std::error_code missing;
    if (DefaultPlaylist.empty() || !std::filesystem::exists(DefaultPlaylist, missing)) return;
    std::string error;
    if (LoadPlaylist(DefaultPlaylist, List, PlaylistColumns, true, error)) {
        if (!error.empty())
            MessageBox(Handle, Utf8ToAnsi(error), Caption(" - Load error"),
                       MB_OK | MB_ICONWARNING | Foreground);
        return;
    }
    // Kept aside, so that saving the list at the end does not destroy what is left of it.
    const std::string aside = DefaultPlaylist + ".damaged";
    std::filesystem::rename(DefaultPlaylist, aside, missing);
    if (!missing) error += " It was kept as \"" + aside + "\".";
    MessageBox(Handle, Utf8ToAnsi(error), Caption(" - Load error"), MB_OK | MB_ICONWARNING | Foreground);
}

void PlayerApp::SaveDefaultPlaylist() {
    if (Playlist) PlaylistColumns = Playlist->List().Layout();
    std::string error;
    if (!DefaultPlaylist.empty() && !SavePlaylist(DefaultPlaylist, List, PlaylistColumns, true, error))
        MessageBox(Handle, Utf8ToAnsi(error), Caption(" - Save error"), MB_OK | MB_ICONWARNING | Foreground);
}

int PlayerApp::InsertPlaylist(const std::string& path, int index) {
    std::string error;
    const int next = InsertPlaylistFile(List, path, index, error);
    if (!error.empty())
        MessageBox(Handle, Utf8ToAnsi(error), Caption(" - Load error"), MB_OK | MB_ICONWARNING | Foreground);
    return next;
}

void PlayerApp::Close() {
    if (Ending()) return;
    CloseRequested = true;
    if (Depth == 0) return FinishClose();
    // Inside a dialog: close it; the operation that opened it ends, then the program.
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (!modal->close()) break;
    }
}

void PlayerApp::FinishClose() {
    StoreShared(Engine.Host.FadeOutStep, 1.0f);
    Control.StopTune();
    if (Playlist) Engine.Settings.WindowVisible = Playlist->PlaylistShown();
    if (OwnFiles) SaveDefaultPlaylist();
    Engine.Shutdown(OwnFiles);
    End(CloseCode);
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
    Busy busy(*this);
    if (request)
        Window->HandOver(*request);
    else
        Window->ShowNormal();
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
