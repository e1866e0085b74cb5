#include "winplayer/app/PlayerApp.h"

#include "platform/win/MessageBox.h"
#include "platform/win/SharedField.h"
#include "winplayer/engine/ProgramFolder.h"
#include "winplayer/playlist/HostTuneLookup.h"
#include "winplayer/skin/SkinButton.h"

#include <QApplication>
#include <QCoreApplication>

namespace {

constexpr UINT Foreground = 0x00010000; // MB_SETFOREGROUND
constexpr auto DisplayPeriod = std::chrono::milliseconds(20);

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
    return {ProgramDataFile("tiv.ini"), ProgramFolder() + "plugins/"};
}

PlayerApp::PlayerApp(const Paths& paths, bool ownsFiles)
    : Engine(paths.SettingsFile, paths.PluginFolder), List(HostTuneLookup(Engine)),
      Control(Engine, List, Handle), OwnFiles(ownsFiles) {
    Finished = [](int code) { QCoreApplication::exit(code); };
    DeferredTimer.setSingleShot(true);
    connect(&DeferredTimer, &QTimer::timeout, this, &PlayerApp::DeferredStart);
    connect(&RefreshTimer, &QTimer::timeout, this, [this] {
        if (Ending()) return;
        Busy busy(*this);
        if (Window.Refresh) Window.Refresh();
        if (!Engine.CheckOutput()) End(-1);
    });
    Control.TrayTip = [this](const std::string& tip) { Tray.ChangeTrayTip(tip); };
    Tray.Command = [this](int command) { Command(command); };
    // Messages are posted from the audio thread and the plug-ins; they are handled here, in order.
    PreviousWakeup = SetPostWakeup(
        [this] { QMetaObject::invokeMethod(this, &PlayerApp::DrainMessages, Qt::QueuedConnection); });
}

PlayerApp::~PlayerApp() {
    SetPostWakeup(PreviousWakeup);
    DeferredTimer.stop();
    RefreshTimer.stop();
    // Ended without the Close command (start-up failed): nothing is saved.
    Engine.Shutdown(false);
    Tray.HideTrayIcon();
    DestroyWindowHandle(Handle);
}

EntryOptions PlayerApp::Options() const {
    return {Engine.Settings.ResolveSubtunes, Engine.Settings.DefaultPlaytime};
}

bool PlayerApp::Start(const std::optional<std::string>& file) {
    Busy busy(*this);
    if (!Engine.Initialise(Handle)) {
        Exit = 2;
        return false;
    }
    // Many desktops have no tray: the player runs without its icon.
    if (Tray.ShowTrayIcon(PlayerIcon(), PlayerTitle)) Tray.SetTrayMenuDefault(1, false);
    if (Window.ApplySettings) Window.ApplySettings();
    if (Window.SetUpControls) Window.SetUpControls();
    SkinButton::SetToolTipsOff(!Engine.Settings.EnableToolTips);
    HadFile = file.has_value();
    if (HadFile) {
        List.DeleteAll();
        List.AddFile(*file, -1, Options());
    }
    StoreShared(Engine.Host.PlayCallsPerTick, 1);
    DeferredTimer.start(DeferredDelay);
    return true;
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
    if (Window.StartupDone) Window.StartupDone();
    RefreshTimer.start(DisplayPeriod);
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
    Engine.Shutdown(OwnFiles);
    End(0);
}

void PlayerApp::End(int code) {
    if (Closed) return;
    Closed = true;
    Exit = code;
    DeferredTimer.stop();
    RefreshTimer.stop();
    if (code != 0) Engine.Shutdown(false);
    Tray.HideTrayIcon();
    if (Window.Close) Window.Close();
    if (Finished) Finished(code);
}

void PlayerApp::HandOverFile(const HandOver& request) {
    if (Ending()) return;
    Busy busy(*this);
    if (!request) {
        if (Window.ShowNormal) Window.ShowNormal();
        return;
    }
    List.DeleteAll();
    List.AddFile(*request, 0, Options());
    if (LoadShared(Engine.State.Paused)) Control.TogglePause();
    Control.PlayCurrentEntry();
}

void PlayerApp::Command(int command) {
    if (Ending()) return;
    Busy busy(*this);
    // Tunes play only once the sound output is open.
    const bool transport =
        command != CSystemTray::About && command != CSystemTray::Exit && command != CSystemTray::ToggleWindow;
    if (transport && !Started) return;
    switch (command) {
    case CSystemTray::About:
        if (Window.About) Window.About();
        break;
    case CSystemTray::LoadTunes:
        Control.OnLoadTunes();
        break;
    case CSystemTray::Play:
        Control.Play();
        break;
    case CSystemTray::Pause:
        Control.TogglePause();
        break;
    case CSystemTray::Prev:
        Control.Prev();
        break;
    case CSystemTray::Next:
        Control.Next();
        break;
    case CSystemTray::Stop:
        Control.StopTune();
        break;
    case CSystemTray::Exit:
        Close();
        break;
    case CSystemTray::ToggleWindow:
        // Not while one of the player's dialogs waits for an answer.
        if (QApplication::activeModalWidget() == nullptr && Window.ToggleVisible) Window.ToggleVisible();
        break;
    default:
        break;
    }
}

void PlayerApp::DrainMessages() {
    if (Ending()) return;
    Busy busy(*this);
    for (const PostedMessage& message : TakePostedMessages(Handle)) {
        if (Ending()) return;
        if (Window.HandleMessage && Window.HandleMessage(message)) continue;
        Control.HandleMessage(message);
    }
}
