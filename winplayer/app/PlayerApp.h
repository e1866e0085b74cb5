// The player brought up and down in its order: the main window, the engine (host record,
// machine, plug-ins), the tray icon, the settings, the command-line file; 300 ms later the sound
// output, the first tune prepared and the display refresh; at the Close command stop, save the
// default playlist, unload the plug-ins, save the settings and close the output.
#pragma once

#include "platform/desktop/SingleInstance.h"
#include "winplayer/app/SystemTray.h"
#include "winplayer/engine/PlayerEngine.h"
#include "winplayer/mainwindow/MainWindow.h"
#include "winplayer/playlistwindow/PlaylistDialog.h"
#include "winplayer/playlist/PlaylistEntries.h"
#include "winplayer/playlist/PlaylistFile.h"
#include "winplayer/playlist/TuneControl.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class PlayerApp : public QObject {
    Q_OBJECT
  public:
    struct Paths {
        std::string SettingsFile;
        std::string PluginFolder;
        std::string Program;  // the program file, for the desktop entries; empty: left alone
        std::string Playlist; // the default playlist; empty: none is kept
        // Where the settings and the default playlist are read, when not from where they are
        // saved (empty: the same files).
        std::string SettingsSource;
        std::string PlaylistSource;
    };
    static Paths DefaultPaths();
    // The paths of a player in the folder (ending in '/'), which can be written to or not.
    static Paths PathsFor(const std::string& programFolder, bool writable);

    // ownsFiles: this instance saves tiv.ini (another one may be running that does).
    PlayerApp(const Paths& paths, bool ownsFiles);
    ~PlayerApp() override;

    // The main window's initialisation, up to starting the deferred start. False when the program
    // must end at once (no plug-in); ExitCode says with what. A Close command that came meanwhile
    // (from a message box's loop) has ended the program when this returns: see HasEnded.
    bool Start(const std::optional<std::string>& file);
    // Sound output, the first entry prepared, the display refresh; plays a command-line file.
    void DeferredStart();
    // The Close command: stop, unload the plug-ins, save the settings, close the output; then the
    // program ends.
    void Close();
    // A later start's request: play this file in place of the playlist, or show the window.
    // False when the player is ending and does not take it. While a dialog is open that the
    // request must not pull the tune or the entries from under (an entry or header editor, a
    // plug-in's dialog, a message box in the middle of an operation) the request is taken and
    // carried out once that dialog has closed; other dialogs (Setup, About, choosing files to
    // open) do not hold it up.
    bool HandOverFile(const HandOver& request);
    // Requests taken but not yet carried out.
    size_t WaitingHandOvers() const { return Waiting.size(); }
    // The commands of the tray menu (and its left click), carried out by the main window.
    void Command(int command);
    // The end asked for by a signal or the session: the Close command, where no message box waits
    // for an answer; what a box would say, one that is open included, goes to standard error.
    void Terminate();

    bool StartupDone() const { return Started; }
    // The program has ended (Close command, or the sound output could not be opened).
    bool HasEnded() const { return Closed; }
    bool TrayAvailable() const { return Tray.Enabled(); }
    bool OwnsFiles() const { return OwnFiles; }
    int ExitCode() const { return Exit; }

    std::chrono::milliseconds DeferredDelay{300};
    // Called once the player is ready for hand-overs: after the deferred start, or while the
    // deferred start's report on the first entry waits for its OK.
    std::function<void()> Ready;
    // Called when the program is to end, with its exit code; by default ends the event loop.
    std::function<void(int)> Finished;

    HWND Handle = CreateWindowHandle();
    PlayerEngine Engine;
    PlaylistEntries List;
    // The playlist window's column layout, read from and saved into the default playlist.
    ColumnLayout PlaylistColumns = DefaultColumnLayout();
    TuneControl Control;
    CSystemTray Tray;
    std::unique_ptr<MainWindow> Window;       // from Start on
    std::unique_ptr<PlaylistDialog> Playlist; // once the plug-ins are loaded

  private:
    class Busy;
    bool Ending() const;
    void RunGuarded(const std::function<void()>& dialog);
    void FinishClose();
    // False when the first entry's tune could not be prepared (and the user was told).
    bool PrepareFirstEntry();
    void LoadDefaultPlaylist();
    // Why the default playlist could not be saved; empty when it was.
    std::string SaveDefaultPlaylist();
    int InsertPlaylist(const std::string& path, int index);
    void End(int code);
    void SignalReady();
    bool CanCarryOutHandOver() const;
    void CarryOutHandOvers();
    void FinishCloseOutside();
    void CloseOpenWindows();
    EntryOptions Options() const;
    void CreatePlaylistWindow();
    bool OpenSetup();

    std::string Program;
    std::string DefaultPlaylist;
    std::string PlaylistSource;
    bool OwnFiles;
    bool HadFile = false;
    bool Started = false;
    bool Closed = false;
    bool CloseRequested = false;
    int Depth = 0;
    int Exit = 0;
    int CloseCode = 0;     // the exit code of the Close command
    int LastSetupPage = 0; // the setup page shown when the dialog last closed
    bool ReadySignalled = false;
    bool ReportingFirstEntry = false; // the deferred start's message box is open
    bool HandedOver = false;          // a hand-over has replaced the entries
    int HandOverDepth = 0;            // a hand-over is being carried out
    int MainLoopLevel = -1;           // the event loop level the player runs in, once known
    std::deque<HandOver> Waiting;
    QTimer WaitingTimer;
    QTimer FinishTimer;
    QTimer DeferredTimer;
};
