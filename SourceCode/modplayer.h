#pragma once

// The player controller's back-end side: it plays a module through libmikmod, BASSMOD, the
// MilkyPlay-style framework or the TFMX framework behind one set of operations (set-up, loading,
// play state, position and time, lengths, volume, tempo, reverb, sub-songs, spectrum values,
// error texts). The interface binds its controls to the public fields; all calls come from the
// main thread.

#include "Bassmod.h"
#include "DownloadResult.h"
#include "KVMilkyPlay.h"
#include "KVTFMX.h"
#include "MikModOutput.h"
#include "ModuleReading.h"
#include "PlaybackChannel.h"
#include "PlaybackProcess.h"
#include "PlayerRecords.h"
#include "PlaylistStore.h"
#include "PlaylistUi.h"
#include "TRNModInfoReader.h"

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct MODULE;

namespace mac {
class PropertyList;
class UserDefaults;
} // namespace mac

namespace tarnolux {

struct PlayerOptions {
    MikModDriver mikmodDriver = MikModDriver::System;
    // Off: no back end comes up, as on a system without any of them.
    bool backEnds = true;
    // The reader process for files being added and files about to play; empty: the one beside
    // the program, or reading in this process when there is none.
    std::string readerProgram = {};
};

// A folder's entries in name order; none when it cannot be read.
std::vector<std::filesystem::directory_entry> folderEntriesByName(const std::string& folder);

class PlayJournal;

class modplayer {
  public:
    explicit modplayer(PlayerOptions options = PlayerOptions());
    ~modplayer();
    modplayer(const modplayer&) = delete;
    modplayer& operator=(const modplayer&) = delete;

    // Set-up and release. initLibs: false when no back end came up.
    bool initLibs(bool withTfmx = true);
    bool initMikMod();
    void exitMikMod();
    // Whether libmikmod is initialised for playing.
    bool mikmodActive() const { return mikmodInitialised; }
    // tableLibs and selectLibIndex: the stored table rows and selection, when there are any.
    void registerAvailableLibs(const std::optional<std::vector<std::string>>& tableLibs,
                               std::optional<int> selectLibIndex);
    void setActiveLib();
    void selectlib();
    void selectLibFromMenu(const std::string& title);
    void resetLibs();
    void reInitBASSMOD();
    void releaseLibs();
    // The option controls from and to the user defaults, one key per control.
    void loadMusicPreferences(const mac::PropertyList& defaults);
    void saveMusicPreferences(mac::PropertyList& defaults);
    // Keeps the automatic-choice menu item (tag 1) and check box (tag 2) in step.
    void setAutoLibChange(int tag);

    // Per file.
    bool loadmodFile(const std::string& path, const TrackRecord& object);
    // With automatic choice, each row of the library table from the top until one loads (that
    // row stays selected); else the selected back end. The last failure's text stays.
    bool loadmodFileChoosingLib(const std::string& path, const TrackRecord& object, bool automatic);
    // False, with the reason in lastErrorString, when the back end's sound output does not open:
    // the song is not playing then.
    bool playmodFile();
    bool stopmodFile();
    bool isactivemodFile();
    bool ispausedmodFile();
    void togglepausemodFile();
    void updatemodFile();
    void switchSubSong(std::optional<int> selectedRow);
    // Why the playing module's back end went away (it crashed or hung in its playback process),
    // once; nothing while all is well. The back end is not given that file again this run.
    std::optional<std::string> takePlaybackFailure();
    // The reason of the last such failure alone: "the MilkyPlay library crashed (…) while playing it".
    const std::string& playbackFailureReason() const { return playbackLoss; }
    // Whether that failure was the loss of the song's sound output (the sound server ended, the
    // device went away) rather than of its back end.
    bool lostItsOutput() const { return outputLost; }
    // Whether that failure was its library's (a crash or a hang, for which the back end is not
    // given the file again this run), not an end from outside or a process that answered wrong.
    bool playbackFailureBlamesLibrary() const { return crashedBefore(playbackPath, playbackLib).has_value(); }
    // Whether the song rendered any sound before it ended, from the samples its back end mixed;
    // nothing when the back end cannot tell (libmikmod through its ALSA driver, TFMX).
    // awaited: the playback process has not answered yet (it is late); ask again later.
    std::optional<bool> songGaveSound(bool* awaited = nullptr);
    // Whether a module loaded now plays in a process of its own: the back ends that wrap an
    // outside library do, when the reader program is there.
    bool playsInOwnProcess() const;
    // The process that plays the loaded module; -1 when it plays in this one, or nothing plays.
    pid_t playbackProcessId() const { return playback ? playback->processId() : -1; }

    // Position and time.
    void setSngPosition(int position); // 1-based
    int getSngPosition();
    void getSngLength(int mode);
    // A TFMX song's lengths are found after its start: takes those found since, into the song's
    // information, the position slider and the sub-song rows. True when there were any.
    bool takeFoundLength();
    // Called on the thread that finds them, as each is found (the interface asks takeFoundLength
    // on its own thread).
    std::function<void()> songLengthFound;
    // Called on the threads that find a TFMX file's lengths, as each is found, with the file: the
    // playing one's and the one whose information was asked.
    std::function<void(const std::string& path)> tfmxLengthsFoundAt;
    // 1/1024 s of the song, as far as its sound output took it: it stands still while the output
    // takes nothing. The player tick's call; elapsedSngTime for anyone else who asks.
    int64_t getSngTime();
    int64_t elapsedSngTime();
    int getModSpeed();
    int getPatternLength(int position);

    // Sound settings.
    void setSngVolume(int volume); // 0-100
    void setSngTempo(int tempo);
    void setSngReverb(int reverb);
    uint32_t GetBassmodFlags() const;
    void updateBassmodSettings();
    void setBassmodAmlifyAndPanSep(int tag); // 1 pan separation, 2 amplification
    void _setMilkyplayPlayTypeOptions();
    void _setMilkyplayPlayOptions(bool fromPlayTypePopup);
    void setMilkyplayPlayOptions(bool fromPlayTypePopup);

    // Slider actions.
    void setposition(int slider) { setSngPosition(slider); }
    void setreverb(int slider);
    void setSpeed(int tag, int slider);

    // Other.
    // Plays the selected row's sample of the MikMod module over it.
    void playSample(std::optional<int> selectedRow);
    const std::array<std::string, 1001>* getFreqArray();
    float getLIBCPUUsage();
    static std::string getBassModeErrorString(int code);
    std::string getLastError();
    void setLastError(const std::string& text) { lastErrorString = text; }

    // Back-end state.
    int activeLIB = NoMusicLib;
    bool availableMikMod = false, availableBASSMOD = false, availableTFMX = false, availableMilkyPlay = false;
    std::unique_ptr<mac::KVMilkyPlay> milkyplay;
    std::unique_ptr<mac::KVTFMX> tfmx;
    MODULE* mikMod = nullptr;
    mac::Bassmod bassmod;
    MikModOutput mikmodOutput;

    // Library table, menu and version fields.
    std::vector<MusicLibRecord> recordlib;
    std::optional<size_t> selectedLibRow;
    std::vector<std::string> menuControl; // titles of the back-end menu items
    std::optional<std::string> checkedMenuItem;
    std::string libInfo, driverInfo;
    bool menuAutoLibChange = true, checkautolib = true;

    // Loaded module, sub-songs, errors, spectrum.
    ModFileInfo modfileInfo;
    std::vector<SubSongRecord> subsong_record;
    bool subsongWindowVisible = false;
    std::string textNumberSubSongs;
    std::string lastErrorString;
    std::string notAvailable = "n/a";
    std::array<std::string, 1001> fa;
    bool spectrumVisible = false;
    int freqSteps = 16;
    // Shows the alert of getLastError; none by default.
    std::function<void(const std::string&)> showError;

    // Option controls and sliders.
    MusicSettings settings;
    int mikmodReverbMax = 15, mikmodSpeedMin = 32, mikmodSpeedMax = 255;
    std::string mikmodCurrentReverb, mikmodCurrentTempo, bassmodPanSepText, bassmodAmplifyText;
    int positionMax = 0;
    int volumecontrol = 100;
    std::string playingPlaylist;

    // The library and the shown playlist; playlistChanged reloads the table and saves the list.
    std::vector<TrackRecord> main_record;
    std::vector<TrackRecord> record;
    std::function<void()> playlistChanged;

    // Library and playlists (ModPlayerLibrary.cpp, ModPlayerPlaylists.cpp).
    // The record for a path, added to the library and the shown list: its row in the shown list,
    // or -1 when the path is refused. Index -1 appends; a comment is the track name.
    int addeintragtotable(const std::string& path, int index, const std::string& comment);
    // Why a file the user named himself (the command line, a later start, the file panel, the
    // bus) is not even read, empty when it may be added. Folder walks and lists pass over such
    // files without a word; what the user named is reported.
    std::string namedFileRefusal(const std::string& path) const;
    // True for a named file that is refused so: it goes into the add's report with the reason.
    bool leaveOutNamedFile(const std::string& path);
    // A named file that is to play at once (the media controls' OpenUri) is also left out when no
    // playing library loads it, as the reader process finds. The reason, empty when it may be opened.
    std::string leaveOutUnplayableFile(const std::string& path);
    // Adds a file the user named; the row as addeintragtotable gives it.
    int addNamedFile(const std::string& path, int index);
    // False when the settings file could not be written.
    bool savecurrentplaylist();
    // Start-up: the library from the defaults (storing an empty one when there is none), then the
    // records of active_playlist with their stored row, highlighted column and search.
    void loadLibraryAtStart();
    void restoreShownPlaylist();
    // Shows the given records as playlist name (nothing when it is the one shown).
    void replaceplaylist(std::vector<TrackRecord> records, const std::string& name);
    void switchToPlaylistWithName(const std::string& name);
    void updateLocalWithMainplayist();
    void clearlist();
    void clearSearch();
    void reloadSongLength();
    // A click on the playlist table's column header: sorts the shown playlist (and the search
    // result) by the column, ascending unless it runs ascending already, and highlights the
    // column. Nothing for the image column or fewer than two records.
    void didClickTableColumn(const std::string& identifier);
    std::string getPathOfCurrentSelectedTrack() const;
    // infoPanelPath: the information panel's path when its show button asks.
    void showinfinder(const std::optional<std::string>& infoPanelPath = std::nullopt);
    void showOriginal();
    // playingPath: folder and name of the playing record; playingPlaylist: its playlist.
    void showCurrentSong(const std::string& playingPath, const std::string& playingPlaylist);
    const std::string& getActivePlaylist() const { return active_playlist; }
    bool getcheckunzip() const { return checkunzip; }
    bool getcheckusemusic() const { return checkusemusic; }
    // The list the table shows: the search result while a search is shown.
    const std::vector<TrackRecord>& shownRecords() const { return search ? searchrecord : record; }
    void setPlaylistwindowTitle();
    // Files, folders (walked, into subfolders when subdir is on), M3U lists and archives dropped
    // or pasted, added from row index on (-1: appended).
    void addDragDroptorecord(const std::vector<std::string>& paths, int index);

    std::vector<TrackRecord> searchrecord;
    bool search = false;
    std::string active_playlist = MainLibraryName;
    // Where the playlists are stored, and the interface they are shown in.
    mac::UserDefaults* defaults = nullptr;
    // Where counted plays wait for the next save of the library (none: they wait in memory).
    PlayJournal* plays = nullptr;
    PlaylistUi* playlistUi = nullptr;
    // The known extensions, lower case, and the settings the library follows.
    std::vector<std::string> fileext = knownFileExtensions();
    bool checkExtension = false; // "SetExtensionCheck"
    bool checkusemusic = false;  // "SetUseMusicPlace"
    bool checkunzip = false;     // "SetAutoUnzip"
    std::string musicFolder;     // "TextMusicPlace"
    bool subdir = false;         // "Subdirs"
    int statusLineTag = 1;       // the summary's time form: 1 clock, else words
    // Unpacks an archive: its result's second element on are the unpacked modules.
    std::function<std::vector<std::string>(const std::string&)> unpackArchive;
    // A finished download (nothing: none was given): shows the receiving playlist ("Downloads"
    // when it names none), reads an M3U list or adds the file (an archive's modules when both
    // unpacking boxes are on), saves and plays the first new row. That row, or -1.
    int downloadDidFinish(const std::optional<DownloadResult>& result);
    // Hands a web address to the downloader for a playlist.
    std::function<void(const std::string& address, const std::string& playlist)> downloadFile;
    // The transport's side: whether the record is the one playing, stop:, play: of the
    // selected row, and play of a given record (shown or not).
    std::function<bool(const TrackRecord&)> isPlayingRecord;
    std::function<void()> stopPlayback;
    std::function<void()> startPlayback;
    std::function<void(const TrackRecord&)> playRecord;

    // Smart lists and search (ModPlayerSearch.cpp).
    // Fills record from the library: 4 most played, 5 last added, 6 last played.
    void updateIntPlaylist(int type);
    // Filters the shown playlist by the search field's words.
    void updateSearch();
    // Find-next over the shown list from the selected row: selects the next row (the previous one
    // when backwards) whose file or track name holds text; beeps when no other row does.
    // playFound: the found record starts playing.
    void searchnow(const std::string& text, bool backwards, bool playFound);

    // Deleting and clean-up (ModPlayerCleanUp.cpp).
    // Deletes the selected records from the shown playlist; fromLibrary also removes them from
    // the library. Asks first when the library is shown or fromLibrary is set.
    void deleteonkeydown(bool fromLibrary);
    void deleteFromList() { deleteonkeydown(false); }
    void resetCounter();
    // Removes library records of the same file (folder and name, compared exactly); the library
    // ends up sorted by file name.
    void deleteDuplicates();
    void deleteDuplicateSongs();
    // Removes library records whose file is no module: neither the header signatures name it
    // nor a playing library loads it. Web records and files whose folder is gone (an unmounted
    // medium) stay.
    void deleteNonMusicFiles();
    // Whether a playing library loads the file; stopped is set when the wait was given up.
    bool playsAnyway(const std::string& path, bool& stopped);

    // M3U files and chosen files (ModPlayerM3u.cpp).
    // Reads an M3U list into the shown playlist; nothing when it cannot be opened.
    void loadm3u(const std::string& path);
    // Writes the shown list as an M3U file; false when the file could not be written.
    bool writeM3u(const std::string& path) const;
    // Files chosen in the open panel, appended; archives are unpacked when both unpacking boxes
    // are on.
    void loadfiles(const std::vector<std::string>& files);
    // A chosen folder's files, into its subfolders when subdir is on.
    void loadlistFromFolder(const std::string& folder);
    // Whether the file panel offers the path: what record creation accepts.
    bool shouldShowFilename(const std::string& path) const;

    // The music folder (ModPlayerMusicFolder.cpp).
    // The use-music-folder box: turned on while no folder is set, a folder is asked for, and the
    // box goes off again when none is chosen.
    void setCheckUseMusic(bool on);
    // Asks for a new music folder; when the user agrees, every stored record's file moves there.
    // Declining turns the music folder off.
    void selectmusicplace();
    // Moves the files of the stored records whose folder is oldFolder (every record when it is
    // empty) into newFolder, never over another file, and points the records that moved there.
    // Without move no file is touched and those records are simply pointed at newFolder.
    void moveFilesToNewPlace(const std::string& newFolder, const std::string& oldFolder, bool move);
    // A record's folder was changed by a move: its file name, the folder before and after.
    std::function<void(const std::string& name, const std::string& from, const std::string& to)>
        recordFolderChanged;
    // The folder panel with a title: the chosen folder, none when cancelled.
    std::function<std::optional<std::string>(const std::string& title)> chooseFolder;

    TRNModInfoReader modInfoReader;

    // Files being added are read, and files are tried before they play, by reader processes.
    // Its whileWaiting keeps the interface alive meanwhile; when it gives up, the add stops.
    ReaderProcess reader;
    // How long the window waits on the playback process's answers in all, for one event at most
    // (see WaitAllowance), before the last state it reported stands in; and how long one that can
    // run may stay silent before it is taken as hung and its file refused to that back end for the
    // run.
    std::chrono::milliseconds playbackWait{100};
    std::chrono::milliseconds playbackHangLimit{15000};
    // The most one play command waits on loads in playback processes, over all back ends tried.
    std::chrono::milliseconds playCommandLimit{8000};
    // How long a playing song's sound output may take no sound (its server stalls) before the
    // song ends for it: for libmikmod's output in this process, and for every output of the
    // playback processes started from now on.
    void setSoundStallLimit(std::chrono::milliseconds limit);
    std::chrono::milliseconds soundStallLimit() const { return stallLimit; }
    // A file an add left out, and why.
    struct LeftOutFile {
        std::string path;
        std::string reason;
    };
    // What the running add has left out so far; reported once when it ends.
    std::vector<LeftOutFile> leftOut;
    // Files opened by the system (ModPlayerM3u.cpp): added to the library (M3U lists read), the
    // last one played. Returns those of them it left out, with the reasons.
    std::vector<LeftOutFile> openFiles(const std::vector<std::string>& paths);
    std::function<void(const std::vector<LeftOutFile>&)> reportLeftOut;
    // The files a move left where they were, and why; once, when the move ends.
    std::function<void(const std::vector<LeftOutFile>&)> reportNotMoved;
    // Set when the reader's wait gave up (the program is ending): the rest of the add is skipped.
    bool addStopped = false;
    // Hands the files left out to reportLeftOut and starts a new collection.
    void reportLeftOutFiles();
    // An add or a music-folder move, from its start to its end. Meanwhile the interface acts on
    // the user's input between files, and shows the commands that change the library or the
    // playlists unavailable: workChanged(true) when the first scope opens, (false) when the last
    // one closes.
    class WorkScope {
      public:
        explicit WorkScope(modplayer& player);
        ~WorkScope();
        WorkScope(const WorkScope&) = delete;
        WorkScope& operator=(const WorkScope&) = delete;

      private:
        modplayer& player;
    };
    bool working() const { return workDepth > 0; }
    std::function<void(bool working)> workChanged;
    // Whether the running add or move is at a point (reading or moving a file) where the
    // interface may act on input: nothing of the add's own state is held across it there.
    bool takesInput() const { return working() && inputPoints > 0; }
    // Lets the interface run between the files of an add or a move; false once the program is to
    // end (the rest of an add is then skipped).
    std::function<bool()> betweenFiles;
    // One add, from its start to its end: what it leaves out is reported when it ends. A scope
    // inside a running add belongs to that add; an add started while a running one lets other
    // events run (a hand-over, a drop, a finished download) collects and reports its own.
    class AddScope {
      public:
        explicit AddScope(modplayer& player);
        ~AddScope();
        AddScope(const AddScope&) = delete;
        AddScope& operator=(const AddScope&) = delete;

      private:
        WorkScope work;
        modplayer& player;
        bool own;
        std::vector<LeftOutFile> outerLeftOut;
        int outerDepth = 0;
        bool outerEvents = false;
    };
    // Set by the interface while a running add lets other events run.
    bool otherEventsRun = false;
    // Empty when the file may be given to the playing libraries in this process, else why not:
    // the reader tries it first.
    std::string vetBeforePlaying(const std::string& path);
    // The records added so far go to the user defaults now and then during a long add.
    std::chrono::milliseconds saveWhileAdding{2000};

  private:
    friend struct PlaybackServer;
    // Loads the file with the active back end in this process.
    bool loadActiveLib(const std::string& path);
    bool loadInPlaybackProcess(const std::string& path);
    std::unique_ptr<playback::PlaybackProcess> takePlaybackProcess(std::string& failure);
    void keepSpareProcess();
    void endPlaybackProcess();
    // Waits (bounded) for a playback process whose channel closed to say how it ended; true when
    // it went meanwhile (as losePlayback says: a crash refuses the file for the run).
    bool settleEndingPlayback();
    // Asks the playback process: its answer, after the state that came with it. Nothing when
    // there is none, it just went away, or it is late: the last state it reported stands then, a
    // query is not sent at all (unless sentWhileLate) and a command goes on in its turn; neither
    // is waited for.
    std::optional<playback::Reader> askPlayback(const playback::Writer& request, bool command,
                                                playback::Sequence* sent = nullptr,
                                                bool sentWhileLate = false);
    // Starts the loaded song in the playback process; false with the reason when its back end
    // could not open the sound output. A late answer is taken when it comes (takePlayAnswer).
    bool playInPlaybackProcess();
    // Reads the answer to Play after its state: false (the process is at fault) when it is not
    // one; a song the back end could not start leaves the reason in refusal.
    bool takePlayAnswer(playback::Reader& in, std::string& refusal);
    // A value the playback process answers; while it is late, the last it answered.
    std::optional<int64_t> askPlaybackValue(playback::Op op, std::optional<int64_t> argument = std::nullopt);
    // Reads the value an answer to op carries; false (the process is at fault) when it is not one.
    bool takePlaybackValue(playback::Op op, playback::Reader& in, int64_t& value);
    // Keeps a query's answer (op and argument) for while the process is late.
    void keepPlaybackValue(std::pair<int64_t, int64_t> key, int64_t value);
    void sendPlaybackSettings(int change, int tag = 0);
    // Reads the state an answer starts with; false (the process is ended) when it is not one. It
    // is kept when current: no command was sent after the request it answers.
    bool takeRunningState(playback::PlaybackProcess& process, playback::Reader& in, bool current);
    // The playing process went away: the song is lost, and the file refused to that back end for
    // the run when its library is to blame.
    void losePlayback();
    // "the MilkyPlay library crashed (…)", "the BASSMOD library's playback process was ended …"
    std::string failureOf(const playback::PlaybackProcess& process, int lib) const;
    struct FileStamp {
        std::string path;
        std::filesystem::file_time_type time;
        uintmax_t size = 0;
        bool operator==(const FileStamp&) const = default;
    };
    // A file's path, time and size; nothing when they cannot be read (it is gone).
    static std::optional<FileStamp> stampOf(const std::string& path);
    // The reason when the back end crashed or hung on this very file before.
    std::optional<std::string> crashedBefore(const std::string& path, int lib) const;
    void noteCrash(const std::string& path, int lib, const std::string& reason);
    struct CrashVerdict {
        FileStamp file;
        int lib = NoMusicLib;
        std::string reason;
    };
    std::vector<CrashVerdict> crashVerdicts;
    // The process playing the loaded module, and one started ahead for the next.
    std::unique_ptr<playback::PlaybackProcess> playback, spareProcess;
    std::string playbackPath;
    int playbackLib = NoMusicLib;
    std::string playbackFailure, playbackLoss;
    bool outputLost = false;
    // Why the playing back end's sound output went away, with the back end's prefix; nothing while
    // it plays on. In this process only.
    std::optional<std::string> lostOutput();
    std::chrono::milliseconds stallLimit = kDefaultStallLimit;
    // Ends the song whose sound output went away, keeping the reason as its failure.
    bool endSongOnLostOutput();
    // The playing process said that its song lost its sound output: it is ended once its answers
    // are taken.
    bool playbackLostOutput = false;
    void failForLostOutput(const std::string& reason);
    // What the playing process last reported, and its last answers to the other queries.
    bool playbackActive = false, playbackPaused = false;
    int playbackPosition = 0;
    playback::Sequence playRequest = 0, lastCommand = 0;
    std::map<std::pair<int64_t, int64_t>, int64_t> playbackValues;
    // Its last processor figure and spectrum of this song: shown while it is late.
    float playbackCpu = 0.0f;
    bool playbackSpectrumKnown = false;
    // The queries whose answers are still to come (their op and argument): taken when they come.
    std::map<playback::Sequence, std::pair<int64_t, int64_t>> queriesInFlight;
    playback::WaitAllowance playbackAllowance;
    // The time left to the play command under way for its loads, and the reasons its back ends
    // failed for (named together when none plays the file).
    std::chrono::milliseconds loadWait{8000};
    std::vector<std::string> loadFailures;

    bool loadMikMod(const std::string& path);
    void freeMikMod();
    bool loadTFMX(const std::string& path);
    std::unique_ptr<mac::KVTFMX> makeTfmx();
    // The sub-song rows and the song's length of the loaded TFMX file, as far as they are found.
    void showTfmxLengths();
    std::atomic<bool> tfmxLengthFound{false};
    // Whether the song's information is that of the song the TFMX player holds: a length found
    // for the song before is not given to the next one while it loads.
    bool tfmxSongShown = false;
    bool loadBASSMOD(const std::string& path);
    bool loadMilkyPlay(const std::string& path);
    void setLengthSeconds(int64_t seconds);
    // BASSMOD's and MilkyPlay's song time: seconds from which it goes on (the song's start, a
    // position's time), and how much its back end's output then had taken of the song.
    void setRunningTime(int64_t seconds);
    int64_t playedSngTime();
    int64_t backEndPlayedTime();
    int64_t runningTimeFrom = 0, runningTimePlayedAt = 0;
    void updateLibraryTrackName(const std::string& path, const TrackRecord& object);
    bool openBassmodOutput();
    uint32_t bassmodBytesPerSecond() const;

    // Nothing when the file is left out (noted in leftOut).
    std::optional<TrackRecord> newRecord(const std::string& path, const std::string& comment);
    void saveAddedRecords();
    std::chrono::steady_clock::time_point lastAddSave{};
    struct VettedFile {
        FileStamp file;
        std::string failure;
    };
    // The file that was last tried before playing, with its size and time, and the answer.
    std::optional<VettedFile> vetted;
    void importIntoMusicFolder(TrackRecord& record);
    std::string musicFolderPath() const;
    // unpack: archives met on the walk are unpacked as chosen files are.
    void addFolder(const std::string& folder, int& index, bool unpack = false);
    void addAt(const std::string& path, int& index);
    // An archive is unpacked (both unpacking boxes on) and its modules added; else the path.
    void addFileOrArchive(const std::string& path, int& index);
    // Reload, summary and save after a batch of additions.
    void finishAdding();
    // The words of the search in use; whether a record passes them.
    std::vector<std::string> searchWords;
    bool passesSearch(const TrackRecord& r) const;
    // The record that joined the shown playlist at that row joins the search result when it passes.
    void showInSearch(size_t row);
    // Scopes open for the running add.
    int addDepth = 0;
    // Adds and moves running (nested ones too), and the points of them that take input now.
    int workDepth = 0;
    int inputPoints = 0;
    // Marks such a point while it lasts.
    struct InputPoint {
        explicit InputPoint(modplayer& player) : player(player) { ++player.inputPoints; }
        ~InputPoint() { --player.inputPoints; }
        InputPoint(const InputPoint&) = delete;
        InputPoint& operator=(const InputPoint&) = delete;
        modplayer& player;
    };
    // Lets the interface run at such a point; false when the add is to stop.
    bool respondBetweenFiles();
    // The in-memory records of a file that a move took elsewhere point there at once, so that
    // what plays or is chosen meanwhile is found.
    void followMovedFile(const std::string& name, const std::string& from, const std::string& to);
    // The play counts and dates of before go into the records read back; whether any changed.
    static bool keepPlayCounts(std::vector<TrackRecord>& read, const std::vector<TrackRecord>& before);
    // Whether the record's file lies in the music folder (or below it).
    bool inMusicFolder(const TrackRecord& r) const;
    // After a clean-up: the shown playlist follows the library, and both are stored.
    void showActivePlaylistAnew();
    // Empty when measured; else why the file cannot be taken.
    std::string measure(TrackRecord& record, const std::string& path, bool readTrackName);

    // The output BASSMOD is set up with, and the one its options ask for (8 bits, mono).
    uint32_t bassmodDeviceFlags = 0;
    uint32_t bassmodDeviceFlagsOfSettings() const;
    mac::AudioOutput bassmodOutput;
    bool mikmodInitialised = false;
    // The loaded module's length came from a back end's measurement, not from the estimate.
    bool measuredLength = false;
    bool offerBackEnds = true;
};

// The entry of the spectrum values a voice at that frequency lands in, for steps bands (kept
// within 1-1000) over 0 to mixfreq; a frequency above mixfreq counts as 0.
size_t frequencyBand(unsigned long frequency, unsigned long mixfreq, int steps);

// "%d:%.2d" of whole seconds.
std::string minutesAndSeconds(int64_t seconds);

} // namespace tarnolux
