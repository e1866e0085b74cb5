// MainWindow: the player's skinned main window. It shows the tune, its time and volume, drives
// tune control from its buttons, keys, wheel and timers, takes dropped files and the file a
// second start hands over, and keeps the playlist window docked beneath itself.
//
// How start-up uses it:
//  - Start-up owns the window handle, the engine, the playlist entries and tune control, and
//    builds the window after them: MainWindow window(handle, engine, list, control). The window
//    drains the handle's posted messages (plug-in end reports, the playlist window's messages)
//    on its own thread.
//  - InstallQtMessageBoxes() (QtMessageBox.h) routes the player's message boxes to Qt.
//  - After the settings are loaded: SetPlaylistPanel (once the playlist window exists),
//    SetTrayAvailable (whether a tray icon could be made), ApplyStoredPlacement,
//    SkinButton::SetToolTipsOff(!EnableToolTips), SetSliders, show(). ProgramIcon() is the
//    tray's icon; tune control's TrayTip texts are 8-bit (AnsiToUtf8 before showing them).
//  - The deferred start: after stopping and preparing the first tune through tune control,
//    SetStartupDone() (it also brings the buttons up to date) and StartDisplayRefresh().
//  - The tray and the second instance call Command (ids below, e.g. TrayClick, About, Close),
//    ShowNormal, ShowAbout and HandOver; TrayTip hooks go to tune control directly.
//  - The Close command stores the window's position into the settings, then runs
//    CloseRequested (start-up's shutdown: stop, unload, save); without one it stops the tune,
//    shuts the engine down and closes the window. StopTimers() before the engine goes away.
//  - EndProgram(-1) is called when the sound output is lost for good (default: leave the event
//    loop with that code); OpenSetup opens the setup dialog (true: OK).
#pragma once

#include "winplayer/mainwindow/PlaylistPanel.h"
#include "winplayer/playlist/TuneControl.h"
#include "winplayer/skin/SkinButton.h"
#include "winplayer/skin/SkinLabel.h"
#include "winplayer/skin/SkinSlider.h"

#include <QBasicTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The playlist window closed itself with its own button.
constexpr UINT WM_PLAYLIST_HIDDEN = WM_USER + 13;

class MainWindow : public QWidget {
  public:
    // Command and control ids; each control carries its id as its object name.
    enum Id : int {
        About = 1000,
        Minimize = 3,
        Close = 1001,
        Prev = 1074,
        Next = 1075,
        Stop = 1071,
        Play = 1072,
        Pause = 1073,
        Record = 1076,
        Loopmode = 1006,
        Playorder = 7,
        Headerinfo = 8,
        ChannelA = 1015, // to ChannelD = 1018
        ChannelD = 1018,
        Load = 5,
        Setup = 4,
        Playlist = 1007,
        Volume = 1008,
        Speed = 1014,
        Time = 1009,
        TitleLine = 1010,
        ComposerLine = 1011,
        PluginName = 1012,
        Position = 1019,
        Rate = 1013,
        TrayClick = 101,  // the tray icon's left click: show or hide
        SystemAbout = 16, // the system menu's "About TIV..."
    };
    static constexpr int Width = 336, Height = 139, TitleBarHeight = 18;
    static constexpr int RefreshMs = 20, BlinkStartMs = 300, BlinkOnMs = 500, VolumePage = 10;

    MainWindow(HWND handle, PlayerEngine& engine, PlaylistEntries& list, TuneControl& control,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Runs a command of a button, the tray menu or the system menu.
    void Command(int id);
    // A posted message; false when the window does not handle it.
    bool HandleMessage(const PostedMessage& message);
    // Handles every message queued for the window's handle.
    void DrainMessages();
    // The 20 ms refresh: displays, volume and speed into the host, end reports, output checks.
    void RefreshDisplay();

    // A file handed over by a second start: replaces the playlist with it and plays it. Of a file
    // of which nothing can be added the user is told why and the playlist stays; false then.
    bool HandOver(const std::string& path);
    // Dropped files and folders: replace the playlist and play, as a hand-over does; what cannot
    // be added is told in one box, and when nothing can the playlist stays.
    void DropFiles(const QStringList& paths);

    enum class SystemCommand { Close, Minimize, About };
    // withPosition: the command came from the mouse (a minimize then hides to the tray).
    void RunSystemCommand(SystemCommand command, bool withPosition);
    void ShowAbout();
    // Runs a modal dialog with the playlist window's NoDialogOpen at 0, through ModalGuard.
    void RunModal(const std::function<void()>& dialog);
    // Shows the window in normal state and brings it to the front.
    void ShowNormal();

    void SetPlaylistPanel(PlaylistPanel* panel) { Panel = panel; }
    // Without a tray icon nothing could bring a hidden window back: Minimize then minimizes.
    void SetTrayAvailable(bool available) { TrayAvailable = available; }
    // Moves the window to the stored position (none stored: the middle of the desktop), so that
    // it and the docked playlist window lie wholly on the desktop's available area;
    // StorePlacement writes it back.
    void ApplyStoredPlacement();
    void StorePlacement();
    // Speed 1, volume from MasterVolumeValue.
    void SetSliders();
    // Paints the play-mode indicators from now on; the buttons follow tune control.
    void SetStartupDone();
    // The buttons' states and blinking after tune control was driven from outside the window.
    void SyncControls();
    void StartDisplayRefresh();
    void StopTimers();

    // Start-up's shutdown (the Close command) and the setup dialog; set by their owners.
    std::function<void()> CloseRequested;
    std::function<bool()> OpenSetup; // true: OK
    // The sound output is gone for good: the program must end with this code.
    std::function<void(int)> EndProgram;
    // Runs a modal dialog (a plug-in's among them) for its owner, which must not end the program
    // or unload the plug-ins until the dialog has returned.
    std::function<void(const std::function<void()>&)> ModalGuard;

    SkinButton* Button(int id) const;
    SkinSlider* Slider(int id) const;
    SkinLabel* Label(int id) const;
    bool StartupDone() const { return Started; }
    bool BlinkPhase() const { return Blink; }
    bool IsBlinking() const { return BlinkTimer.isActive(); }
    bool IsRefreshing() const { return RefreshTimer.isActive(); }
    // The window's outline: a rectangle one pixel wider and higher with 13 x 12 elliptic corners.
    static QRegion WindowRegion();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Pump;
    void BuildControls();
    void SetTitleStrip(bool active);
    void SyncButtons();
    void SyncBlinking();
    void SyncIndicators();
    void BlinkTick();
    void ShowTuneTexts();
    bool HandleKey(const QKeyEvent* key);
    void Wheel(int delta);
    void MoveSlider(int id, int delta);
    void FocusVolume();
    void TogglePlaylist();
    void HeaderInfo();
    void SetupCommand();
    void CloseCommand();
    void RefreshOnce();
    void EmulationFailed();
    void ShowSystemMenu(const QPoint& global);
    void Dock();
    void FollowScreenPlace();
    QRect WorkArea() const;

    HWND Handle;
    PlayerEngine& Engine;
    PlaylistEntries& List;
    TuneControl& Control;
    PlaylistPanel* Panel = nullptr;
    std::shared_ptr<Pump> Wakeup;
    bool OwnDialogs = false; // tune control's file dialogs are this window's

    QImage Background; // bitmap 140 with the title strip of the window's state
    QImage Active, Inactive, LoopIndicator[3], ShuffleIndicator[2];
    SkinBitmap FontSheet, DigitStrip;
    QBasicTimer RefreshTimer, BlinkTimer;
    bool Started = false;
    int IndicatedLoopMode = -1; // the play mode the indicator was last drawn for
    bool Blink = false;
    bool TrayAvailable = false;
    bool WindowActive = false;
    bool Dragging = false;
    bool InRefresh = false;
    bool ClosingItself = false; // the close comes from the Close command, not the window manager
    QPoint DragOffset;
    // Where the window stands on the screen, as last seen there; while the window manager has not
    // yet shown it, where it was asked to go.
    std::optional<QPoint> Place;
    bool WatchingExposure = false;
    int FilterIndex = 0; // the open dialog's filter chosen last
};
