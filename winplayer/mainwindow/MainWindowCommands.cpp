// The main window's commands, messages, keys and timers.
#include "winplayer/mainwindow/AboutDialog.h"
#include "winplayer/mainwindow/MainWindow.h"
#include "winplayer/mainwindow/FileDrop.h"

#include "platform/win/AnsiText.h"
#include "platform/win/MessageBox.h"
#include "platform/win/SharedField.h"

#include <QFile>
#include <QScreen>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWindow>

#include <cstring>

namespace {

// Every message box caption is the player's title followed by a suffix such as " - Internal
// Error".
std::string Caption(const char* suffix) {
    return std::string(PlayerTitle) + suffix;
}

// The records' fixed-size text fields need not end in a zero byte, so strnlen stops at the field's
// size. A 32-byte title with no zero yields all 32 characters without reading past the field.
std::string Field(const char* text, size_t size) {
    return std::string(text, strnlen(text, size));
}

// Image sets of the blinking buttons: normal, then the blink phase.
constexpr int PauseImages[2][4] = {{205, 204, 203, 214}, {252, 214, 254, 203}};
// Row 0 of each table is the normal look and row 1 the blink phase. The four ids go to SetBitmaps
// in order.
constexpr int RecordImages[2][4] = {{248, 250, 251, 249}, {252, 249, 254, 251}};

// The four image ids of one row are handed to the button in order, each paired with SkinMagenta,
// against the window's background bitmap.
void SetImages(SkinButton* button, const QImage* background, const int (&images)[4]) {
    button->SetBitmaps(background, images[0], SkinMagenta, images[1], SkinMagenta, images[2], SkinMagenta,
                       images[3], SkinMagenta);
}

} // namespace

// Every command except Close ends in SyncControls, so the buttons, blinking and indicators follow
// what tune control did. Close returns early because its path may already have shut the engine
// down and closed the window.
void MainWindow::Command(int id) {
    switch (id) {
    case Play:
        Control.Play();
        break;
    case Stop:
        Control.StopTune();
        break;
    case Pause:
        Control.TogglePause();
        break;
    case Prev:
        Control.Prev();
        break;
    case Next:
        Control.Next();
        break;
    case Record:
        Control.OnRecord();
        break;
    case Load:
        Control.OnLoadTunes();
        FocusVolume();
        break;
    case Loopmode:
        Control.CycleLoopMode();
        // Repaints the loop-mode indicator's strip at once (51 x 5 pixels at 26,58), the same area
        // SyncIndicators schedules with update.
        repaint(26, 58, 51, 5);
        FocusVolume();
        break;
    case Playorder:
        Control.ToggleShuffle();
        // Repaints the 27 x 5 pixel strip at 26,68 at once, so the new shuffle state shows before
        // focus moves.
        repaint(26, 68, 27, 5);
        FocusVolume();
        break;
    case About:
    case SystemAbout:
        ShowAbout();
        break;
    case Minimize:
        // Hidden, the window comes back from the tray; without one it only minimizes.
        if (TrayAvailable)
            hide();
        else
            showMinimized();
        break;
    case Close:
        CloseCommand();
        return;
    case Playlist:
        TogglePlaylist();
        break;
    case Headerinfo:
        HeaderInfo();
        break;
    case Setup:
        SetupCommand();
        break;
    // A tray click does nothing while RunModal has a player dialog open (NoDialogOpen false).
    case TrayClick:
        if (Panel == nullptr || Panel->NoDialogOpen()) {
            if (isVisible())
                Command(Minimize);
            else
                ShowNormal();
        }
        break;
    default:
        // Channel buttons map ids 1015..1018 to channels 0..3; id 1017 mutes or unmutes channel 2.
        // The channel is muted when the button's check state is 1.
        if (id >= ChannelA && id <= ChannelD)
            Control.SetChannelMute(id - ChannelA, Button(id)->GetCheck() == 1);
        break;
    }
    SyncControls();
}

// The playlist window's own close is handled here. Every other message goes to tune control, and
// only the ones it handles trigger SyncControls.
bool MainWindow::HandleMessage(const PostedMessage& message) {
    if (message.Message == WM_PLAYLIST_HIDDEN) {
        Button(Playlist)->SetCheck(1);
        FocusVolume();
        return true;
    }
    if (!Control.HandleMessage(message)) return false;
    SyncControls();
    return true;
}

// All queued messages are taken at once. HandleMessage's result is ignored, so unhandled ones are
// dropped.
void MainWindow::DrainMessages() {
    for (const PostedMessage& message : TakePostedMessages(Handle)) HandleMessage(message);
}

void MainWindow::ShowTuneTexts() {
    const TuneInfo& tune = Engine.CurrentTune;
    // Until a tune is ready the fixed welcome texts are shown and nothing of the tune records is
    // read.
    if (LoadShared(Engine.Host.TuneReady) != 1) {
        Label(TitleLine)->SetText("Welcome to Tiv", SkinLabel::AlignLeft);
        Label(ComposerLine)->SetText("Brask 2006", SkinLabel::AlignLeft);
        Label(Rate)->SetText("Hz", SkinLabel::AlignRight);
        Label(PluginName)->SetText("Select a tune...", SkinLabel::AlignLeft);
        Label(Position)->SetText("          ", SkinLabel::AlignRight);
        return;
    }
    // Texts stay in the records' 8-bit code: the skin's font has a glyph per code.
    std::string title = Field(tune.Title, sizeof tune.Title);
    // With several subtunes the current one is appended, e.g. "Title #3".
    if (tune.SubtuneCount > 1) title += " #" + std::to_string(Engine.CurrentSubtune);
    Label(TitleLine)->SetText(title, SkinLabel::AlignLeft);
    const std::string composer = Field(tune.Composer, sizeof tune.Composer);
    const std::string year = Field(tune.Year, sizeof tune.Year);
    // The year is appended only when the composer text does not already contain it. Composer "X
    // 1987" with year "1987" stays as it is; otherwise the result is "X  (1987)". An empty year is
    // always found, so the composer shows alone.
    Label(ComposerLine)
        ->SetText(composer.find(year) != std::string::npos ? composer : composer + "  (" + year + ")",
                  SkinLabel::AlignLeft);
    const int32_t row = LoadShared(Engine.State.CurrentPlugin);
    const bool known = row >= 0 && row < Engine.Plugins().Count();
    const PluginInfo& plugin = Engine.Plugins().Info(known ? row : 0);
    Label(PluginName)
        ->SetText(known ? Field(plugin.PluginName, sizeof plugin.PluginName) : "", SkinLabel::AlignLeft);
    // A replay rate of 50 shows as "50Hz".
    Label(Rate)->SetText(std::to_string(LoadShared(Engine.Host.ReplayRate)) + "Hz", SkinLabel::AlignRight);
    const int current = List.FindCurrentEntry();
    // The position is one-based: entry index 4 of 12 entries shows "5/12". With no current entry
    // it shows "-/-".
    Label(Position)->SetText(current < 0 ? "-/-"
                                         : std::to_string(current + 1) + "/" + std::to_string(List.Count()),
                             SkinLabel::AlignRight);
}

void MainWindow::RefreshDisplay() {
    // A message box opened from here runs its own event loop, in which the timer goes on.
    if (InRefresh) return;
    InRefresh = true;
    RefreshOnce();
    InRefresh = false;
}

void MainWindow::RefreshOnce() {
    // A latched emulation error stops the whole refresh: no messages are drained and nothing is
    // displayed until the error is cleared.
    if (LoadShared(Engine.Host.EmulationError) != 0) {
        // A failed tune init that latched the error is being told already, in its own box.
        if (!Control.ReportingEmulationError()) EmulationFailed();
        return;
    }
    DrainMessages();
    ShowTuneTexts();
    Button(Record)->setEnabled(LoadShared(Engine.Host.TuneReady) == 1);
    const int volume = Slider(Volume)->Value();
    // The volume slider's value is stored in the settings and, as a fraction, in the host: 75
    // becomes 0.75f.
    Engine.Settings.MasterVolumeValue = volume;
    StoreShared(Engine.Host.MasterVolume, float(volume) * 0.01f);
    // Speed value s gives 2^(s-1) play calls per tick: 1 gives 1 call and 3 gives 4 calls.
    StoreShared(Engine.Host.PlayCallsPerTick, int32_t{1} << (Slider(Speed)->Value() - 1));
    Label(Time)->SetText(FormatPlaytime(LoadShared(Engine.Host.ElapsedTime)), SkinLabel::AlignLeft);
    SyncControls();
    // Timers are stopped before EndProgram, so no refresh runs once the program is ending. Without
    // an EndProgram hook the check simply repeats every tick.
    if (!Engine.CheckOutput() && EndProgram) {
        StopTimers();
        EndProgram(-1);
    }
}

// The refresh timer is stopped before the box and the error flag is cleared after it. Until then
// every refresh returns early, and the timer restarts only once the tune has been prepared again.
void MainWindow::EmulationFailed() {
    RefreshTimer.stop();
    Button(Headerinfo)->setEnabled(false);
    Control.StopTune();
    MessageBox(Handle, "Plugin has reported an internal error\n\nSOUND EMULATION STOPPED!!",
               Caption(" - Internal Error"), MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
    StoreShared(Engine.Host.EmulationError, uint8_t{0});
    // The tune is prepared again, ready to be played.
    if (LoadShared(Engine.Host.TuneReady) == 1) Engine.PrepareTune(Engine.CurrentFile, Engine.CurrentSubtune);
    SyncButtons();
    RefreshTimer.start(RefreshMs, this);
}

void MainWindow::SyncControls() {
    SyncButtons();
    SyncBlinking();
    SyncIndicators();
}

// Tune control changes the play mode itself too: a recording loops its tune, and the mode
// comes back when it ends.
void MainWindow::SyncIndicators() {
    // Redraws only when the play mode differs from the one last drawn. IndicatedLoopMode starts at
    // -1, so the first sync after start-up always repaints.
    if (!Started || Engine.Settings.PlaylistMode == IndicatedLoopMode) return;
    IndicatedLoopMode = Engine.Settings.PlaylistMode;
    update(26, 58, 51, 5);
}

// Header info is enabled only when a tune is ready, the current plug-in row is in range and that
// plug-in declares HasHeaderEditor == 1.
void MainWindow::SyncButtons() {
    const TuneControl::Buttons& enabled = Control.Enabled();
    Button(Play)->setEnabled(enabled.Play);
    Button(Stop)->setEnabled(enabled.Stop);
    Button(Pause)->setEnabled(enabled.Pause);
    Button(Prev)->setEnabled(enabled.Prev);
    Button(Next)->setEnabled(enabled.Next);
    const int32_t row = LoadShared(Engine.State.CurrentPlugin);
    const bool editor = LoadShared(Engine.Host.TuneReady) == 1 && row >= 0 &&
                        row < Engine.Plugins().Count() && Engine.Plugins().Info(row).HasHeaderEditor == 1;
    Button(Headerinfo)->setEnabled(editor);
}

// Blinking starts when pause or recording is first seen, with the first tick after BlinkStartMs.
// When both have ended, the timer stops and both buttons get their normal images back.
void MainWindow::SyncBlinking() {
    const bool paused = LoadShared(Engine.State.Paused) == 1,
               recording = LoadShared(Engine.State.Recording) == 1;
    if ((paused || recording) && !BlinkTimer.isActive()) {
        Blink = false;
        BlinkTimer.start(BlinkStartMs, this);
    } else if (!paused && !recording && BlinkTimer.isActive()) {
        BlinkTimer.stop();
        Blink = false;
        SetImages(Button(Pause), &Background, PauseImages[0]);
        SetImages(Button(Record), &Background, RecordImages[0]);
    }
}

// Pause takes precedence over recording when both are set. The blink image stays for BlinkStartMs
// (300 ms) and the normal image for BlinkOnMs (500 ms), because each tick restarts the timer with
// the next interval.
void MainWindow::BlinkTick() {
    const bool paused = LoadShared(Engine.State.Paused) == 1;
    if (!paused && LoadShared(Engine.State.Recording) != 1) return;
    Blink = !Blink;
    if (paused)
        SetImages(Button(Pause), &Background, PauseImages[Blink ? 1 : 0]);
    else
        SetImages(Button(Record), &Background, RecordImages[Blink ? 1 : 0]);
    BlinkTimer.start(Blink ? BlinkStartMs : BlinkOnMs, this);
}

// A path empty up to its first zero byte returns false without reaching tune control.
bool MainWindow::HandOver(const std::string& path) {
    // The path ends at its first zero byte; it is not cut to a length.
    const std::string file(path.c_str());
    if (file.empty()) return false;
    const bool replaced = Control.HandOver(file);
    SyncControls();
    return replaced;
}

void MainWindow::DropFiles(const QStringList& paths) {
    Control.ReplaceListWithFilesAndPlay(FileSystemPaths(paths));
    SyncControls();
}

// A keyboard minimize (no position) only raises and activates the window. A mouse minimize runs
// the Minimize command, which hides to the tray when there is one.
void MainWindow::RunSystemCommand(SystemCommand command, bool withPosition) {
    switch (command) {
    case SystemCommand::Close:
        Command(Close);
        break;
    case SystemCommand::Minimize:
        if (withPosition) {
            Command(Minimize);
        } else {
            raise();
            activateWindow();
        }
        break;
    case SystemCommand::About:
        ShowAbout();
        break;
    }
}

// NoDialogOpen is set back to true after the dialog, not to any earlier value.
void MainWindow::RunModal(const std::function<void()>& dialog) {
    if (Panel != nullptr) Panel->SetNoDialogOpen(false);
    if (ModalGuard)
        ModalGuard(dialog);
    else
        dialog();
    if (Panel != nullptr) Panel->SetNoDialogOpen(true);
}

void MainWindow::ShowAbout() {
    RunModal([this] {
        AboutDialog about;
        about.PlaceBeside(frameGeometry(), WorkArea());
        about.exec();
    });
}

// With no screen the result is an empty rectangle.
QRect MainWindow::WorkArea() const {
    const QScreen* screen = this->screen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

void MainWindow::ShowNormal() {
    // A position set by the program, not left to the window manager: a hidden window comes
    // back where it was.
    if (isHidden()) move(pos());
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

// Hiding saves the playlist window's control data first. Showing docks it before show, so it
// appears beneath the main window.
void MainWindow::TogglePlaylist() {
    if (Panel == nullptr || Panel->Window() == nullptr) {
        MessageBox(Handle, "Internal playlist failure !!", Caption(" - Playlist Error"),
                   MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    } else if (Panel->Window()->isVisible()) {
        Panel->SetPlaylistShown(false);
        Panel->SaveControlData();
        Panel->Window()->hide();
    } else {
        Panel->SetPlaylistShown(true);
        Dock();
        Panel->Window()->show();
    }
    FocusVolume();
}

// The checks are repeated inside because Ctrl+H reaches here whatever the button's enabled state.
// When the editor returns 1, the entries are re-read using the unmodified CurrentFile.
void MainWindow::HeaderInfo() {
    RunModal([this] {
        const int32_t row = LoadShared(Engine.State.CurrentPlugin);
        if (row < 0 || row >= Engine.Plugins().Count()) return;
        const PluginEntryPoints& entries = Engine.Plugins().Entries(row);
        if (Engine.Plugins().Info(row).HasHeaderEditor != 1 || entries.HeaderEdit == nullptr) return;
        std::string path = Engine.CurrentFile; // the plug-in may write into its copy
        if (entries.HeaderEdit(path.c_str(), Engine.CurrentSubtune) == 1 && Panel != nullptr)
            Panel->RefreshEntriesOfFile(row, Engine.CurrentFile);
    });
    FocusVolume();
}

// The stereo mix is saved before the setup dialog and put back when the dialog is not accepted.
// With Shift held, the current tune's plug-in opens its own configuration instead, and only if a
// tune is ready.
void MainWindow::SetupCommand() {
    const float stereoMix = LoadShared(Engine.Host.StereoMix);
    if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) {
        if (LoadShared(Engine.Host.TuneReady) != 1) return;
        const int index = Engine.Plugins().FindPluginForFile(Engine.CurrentFile, Engine.CurrentFile,
                                                             Engine.Settings.SupportSwapFilenames);
        if (index >= 0 && Engine.Plugins().Entries(index).Config != nullptr)
            RunModal([&] { Engine.Plugins().Entries(index).Config(&Engine.Plugins().Info(index)); });
        return;
    }
    if (!OpenSetup) return;
    bool accepted = false;
    RunModal([&] { accepted = OpenSetup(); });
    if (!accepted) StoreShared(Engine.Host.StereoMix, stereoMix);
}

// The placement is stored on both paths. Without CloseRequested, the tune fades and stops and the
// timers stop before the engine shuts down. Any text Shutdown returns is shown converted to 8-bit.
// ClosingItself is true only during close().
void MainWindow::CloseCommand() {
    StorePlacement();
    if (CloseRequested) return CloseRequested();
    if (Panel != nullptr && Panel->Window() != nullptr) Panel->Window()->hide();
    StoreShared(Engine.Host.FadeOutStep, 1.0f);
    Control.StopTune();
    StopTimers();
    if (const std::string unsaved = Engine.Shutdown(); !unsaved.empty())
        MessageBox(Handle, Utf8ToAnsi(unsaved), Caption(" - Save error"),
                   MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
    ClosingItself = true;
    close();
    ClosingItself = false;
}

// The native window's events are never consumed; an expose while exposed re-reads the screen
// place. Every key press is consumed even when HandleKey returns false. Wheel events are consumed
// but ignored while the window is disabled.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle()) {
        if (event->type() == QEvent::Expose && windowHandle()->isExposed()) FollowScreenPlace();
        return false;
    }
    switch (event->type()) {
    case QEvent::KeyPress:
        // Every key is the window's: no dialog navigation between the controls.
        HandleKey(static_cast<QKeyEvent*>(event));
        return true;
    case QEvent::Wheel:
        if (isEnabled()) Wheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

// PageUp and Down lower the volume by 10, and PageDown and Up raise it. Keypad minus and plus do
// the same, while the main keyboard's minus and plus are not handled. Alt+Space opens the system
// menu just below the title bar.
bool MainWindow::HandleKey(const QKeyEvent* key) {
    const bool keypad = key->modifiers() & Qt::KeypadModifier;
    const int page = VolumePage;
    switch (key->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_Down:
        MoveSlider(Volume, -page);
        return true;
    case Qt::Key_PageDown:
    case Qt::Key_Up:
        MoveSlider(Volume, page);
        return true;
    case Qt::Key_Minus:
        if (keypad) MoveSlider(Volume, -page);
        return keypad;
    case Qt::Key_Plus:
        if (keypad) MoveSlider(Volume, page);
        return keypad;
    case Qt::Key_Left:
        MoveSlider(Speed, -1);
        return true;
    case Qt::Key_Right:
        MoveSlider(Speed, 1);
        return true;
    case Qt::Key_H:
        if (key->modifiers() & Qt::ControlModifier) HeaderInfo();
        return true;
    case Qt::Key_Space:
        if (key->modifiers() & Qt::AltModifier) ShowSystemMenu(mapToGlobal(QPoint(0, TitleBarHeight)));
        return true;
    default:
        return false;
    }
}

// Only the sign of the wheel's delta counts: 240 moves as far as 120. The speed slider moves by 1
// when focused, otherwise the volume moves by 10.
void MainWindow::Wheel(int delta) {
    if (delta == 0) return;
    const int sign = delta > 0 ? 1 : -1;
    if (Slider(Speed)->hasFocus())
        MoveSlider(Speed, sign);
    else
        MoveSlider(Volume, sign * VolumePage);
}

// The sum is not clamped here. The slider is repainted at once rather than scheduled.
void MainWindow::MoveSlider(int id, int delta) {
    SkinSlider* slider = Slider(id);
    slider->SetPos(slider->Value() + delta);
    slider->repaint();
}
