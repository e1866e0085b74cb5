#pragma once

// The application's life cycle: what start-up sets up and restores (settings, back ends, the
// library and the shown playlist), the player tick, and the saves at quit. The controller is the
// transport's host: it hands it the shown playlist, the library and the table's selection.

#include "GeneralSettings.h"
#include "PlayerBus.h"
#include "PlayJournal.h"
#include "PlaylistDrawer.h"
#include "PlaylistUi.h"
#include "StatusExport.h"
#include "Transport.h"
#include "UserDefaults.h"
#include "modplayer.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

class QApplication;
class QWidget;
class SingleInstance;

namespace tarnolux {

class AppWindows;
class ConvertWindow;
class FrequenzWindow;
class DockController;
class WebActions;
class Downloads;
class LibraryActions;
class MainWindow;
class PlaylistTable;
class InformationWindow;

struct AppOptions {
    PlayerOptions player;
    // The user-defaults file; the standard one when empty.
    std::string defaultsPath;
    // Whether the program was asked to end (a signal): a running add stops at once, then the
    // program saves and ends.
    std::function<bool()> stopRequested;
};

class TarnoluxApp : public QObject, public TransportHost {
    Q_OBJECT
  public:
    explicit TarnoluxApp(AppOptions options = AppOptions());
    ~TarnoluxApp() override;

    // Start-up with the window built: false when no back end can be set up.
    bool awakeFromNib();
    // Restores the shown playlist and its selection; then adds and plays the files given.
    void applicationDidFinishLaunching(const std::vector<std::string>& files = {});
    // Files opened by the system (the command line, a later start): they join the library, M3U
    // lists are read, the last file plays; the window comes to the front. Returns those of the
    // files that were left out, with the reasons.
    std::vector<modplayer::LeftOutFile> openFiles(const std::vector<std::string>& files);
    // Stops playback and saves everything.
    void applicationWillTerminate();
    // An error the user must see, in a box that holds up nothing (playback, an add) until read;
    // errors that come while it is open are added to it.
    void showErrorText(const std::string& text);
    // A running add stops after the file it is reading; the records so far stay.
    void endRunningAdd() { ending = true; }
    // While a reader process works on a file: keeps the windows painting and the bus answering;
    // false once the program is to end.
    bool keepResponding();

    // The player tick, once a second.
    void tick();

    // While an add or a music-folder move runs, the commands that change the library or the
    // playlists are shown unavailable (and enabled again after).
    void showWorking(bool working);
    // Such a command reached some other way: refused with a word while the work runs (true).
    bool refuseWhileWorking();
    // The text that refusal shows.
    static constexpr const char* kRefusedWhileWorking = "Wait until the files are added or moved";

    // The message and exit status of a start without back ends.
    static constexpr const char* kNoBackEndMessage = "Can not init any needed Music library";

    // TransportHost.
    std::vector<TrackRecord>& shownList() override {
        return player.search ? player.searchrecord : player.record;
    }
    std::vector<std::vector<TrackRecord>*> recordLists() override;
    std::string activePlaylist() const override { return player.active_playlist; }
    std::optional<int> selectedRow() const override;
    void selectRow(int row) override;
    void reloadTable() override;
    // Appended to the journal of plays at once; only when that cannot be written, the lists are
    // saved at this tick, or at the first tick after an add or a move ends (it writes the lists
    // itself meanwhile, and a save of the lists in memory then would undo its work on disk).
    void playCounted(const TrackRecord& record) override;
    void scrollRowToVisible(int row) override;
    std::vector<std::string> unpackArchive(const std::string& path) override;
    void beep() override;
    void requestAttention() override;
    void storeSelectedRow(const std::string& playlist, int row) override;
    std::optional<std::string> download(const std::string& address, bool useCache) override;
    std::optional<DownloadProgress> downloadInProgress() const override;
    // Each start and stop of a track, and the stopped state at start-up, go to the bus.
    void exportStatus(int playing, const std::string& text, const ModFileInfo* song) override;
    void songChanged(const ModFileInfo& song) override;
    // Play with an empty list: the files chosen in an open panel join the shown playlist.
    void loadlist() override;
    // The information panel follows the table and starting a track empties its lists.
    void refreshInformation() override;
    void clearInformationLists() override;

    mac::UserDefaults defaults;
    // Counted plays since the library was last saved; folded into defaults at start.
    PlayJournal plays;
    GeneralSettings settings;
    modplayer player;
    Transport transport;
    std::unique_ptr<MainWindow> window;
    PlaylistTable* table = nullptr;    // owned by the window
    LibraryActions* actions = nullptr; // owned by the window
    std::unique_ptr<Downloads> downloads;
    ConvertWindow* convertWindow = nullptr; // owned by the window
    QTimer timer;
    // The scripting commands and the player on the session bus (taken by runTarnolux).
    TRNControlScriptCommand scriptCommand{transport, player};
    PlayerBus bus{transport, player, scriptCommand};
    PlaylistDrawer drawer{player};
    InformationWindow* information = nullptr; // owned by the window
    AppWindows* windows = nullptr;            // owned by the window
    DockController* dock = nullptr;           // owned by the window
    QPointer<QWidget> drawerPanel;            // the playlist drawer's content, once it is added
    WebActions* web = nullptr;                // owned by the window
    // Asks for a new music folder when the stored one is gone; nothing when the user declines.
    std::function<std::optional<std::string>(const std::string& oldFolder)> askForMusicFolder;

    // The spectrum window (owned by the window) and its content width, taken at start-up for the
    // window layout.
    FrequenzWindow* frequenzWindow = nullptr;
    int frequenzWindowWidth = 0;
    int getfrequenzWindowWidth() const { return frequenzWindowWidth; }
    // Closes the spectrum window when it is visible, else brings it to the front.
    void showFrequenz();

    // The open panel; the files chosen, none when cancelled.
    std::function<std::vector<std::string>()> chooseFiles;

    // Tells which tracks an export left out of its zip, and why.
    void showNotZipped(const std::vector<modplayer::LeftOutFile>& files);

  private:
    void checkMusicFolder();
    // Brings the playlists of an old version up to date behind a progress panel.
    void convertOldPlaylists();
    // Adds files to the shown playlist and saves it; the row of the first, -1 when none was taken.
    int addFiles(const std::vector<std::string>& files);
    void applySettings(bool restored);
    // The spectrum colours from the settings.
    void applyLookSettings();
    // Marks the playing record in the table.
    void showPlaying();
    void collectSettings();

    // Shows what an add left out, once the add has ended.
    void showLeftOut(const std::vector<modplayer::LeftOutFile>& files);
    void showNotMoved(const std::vector<modplayer::LeftOutFile>& files);
    void showFileList(const std::vector<modplayer::LeftOutFile>& files, const QString& name,
                      const QString& title, const QString& head);
    // The user defaults could not be read: where the damaged file was kept.
    void tellDamagedSettings();
    // What was set aside or could not be read among the files of counted plays.
    void tellPlayFileMessages();
    // A counted play could be written neither to the journal nor with the settings.
    void tellPlayNotKept();

    bool terminated = false;
    // A play was counted and could not be kept in the journal.
    bool countUnsaved = false;
    // That play: its file name, the journal and why it could not be written.
    std::tuple<std::string, std::string, std::string> unkeptPlay;
    bool toldPlayNotKept = false;
    // The old playlists could not be converted at this start (no backup): the stored version is
    // kept so that the conversion runs again.
    bool conversionFailed = false;
    std::atomic<bool> ending{false};
    bool responding = false;
    // The error box while it is open.
    QPointer<QMessageBox> errorBox;
    std::function<bool()> stopRequested;
};

// Runs the program: builds the window, starts up, plays the files given and runs the event loop
// until the window closes. Returns the exit status; without back ends 1, with the message on the
// error output.
// With an instance, the files later starts hand over are opened as the system's files.
int runTarnolux(QApplication& application, const std::vector<std::string>& files, AppOptions options = {},
                SingleInstance* instance = nullptr);

// Puts the player on the session bus with the window as its face; a message on the error output
// when the bus or the name is not to be had.
void connectPlayerBus(TarnoluxApp& app);

// The conversion window, the XM export and the bus's convert commands over the table's selection.
void connectConversion(TarnoluxApp& app);

// Docks the playlist drawer at the window's left side with the stored playlists.
void addPlaylistDrawer(TarnoluxApp& app);

// The information panel with its menu item, following the table's selection.
void addInformationWindow(TarnoluxApp& app);

// The folder panel of the music folder, and the question when the stored one is missing.
void connectMusicFolder(TarnoluxApp& app);
// The spectrum window with its Window menu item, and the custom controls' settings.
void addSpectrumWindow(TarnoluxApp& app);

// The option views of the sound libraries in the preferences' output pane, with the settings
// the start-up restored.
void addBackEndOptions(TarnoluxApp& app);

// The files of one hand-over between starts, and back.
std::string encodeFileList(const std::vector<std::string>& files);
std::vector<std::string> decodeFileList(const std::string& bytes);
// The running instance opens what later starts hand over, from now on.
void serveOpenedFiles(TarnoluxApp& app, SingleInstance& instance);
// Before the instance starts: the running player answers a later start as soon as it has the
// files and opens them afterwards (what they bring up, an error message, keeps nobody waiting);
// a later start gives up on a player that does not answer after a few seconds.
void setUpHandOver(SingleInstance& instance);

} // namespace tarnolux
