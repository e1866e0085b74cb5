// The player's transport on the interface thread: the current entry, starting tunes through the
// engine, stop, pause, previous and next, the reaction to a tune's end by play mode and shuffle,
// mutes and WAV recording. The audio side is changed only after it has gone silent.
#pragma once

#include "winplayer/engine/PlayerEngine.h"
#include "winplayer/playlist/PlaylistEntries.h"

#include <chrono>
#include <functional>
#include <string>

// Sent by the playlist window after it has marked an entry current.
constexpr UINT WM_PLAY_ENTRY = WM_USER + 11;

class TuneControl {
  public:
    static constexpr int Forward = 0, Backward = 1;

    // Entries the list leaves out for want of room are told to the user from here on.
    TuneControl(PlayerEngine& engine, PlaylistEntries& list, HWND mainWindow);
    ~TuneControl();
    TuneControl(const TuneControl&) = delete;
    TuneControl& operator=(const TuneControl&) = delete;

    // The transport buttons' enabled states.
    struct Buttons {
        bool Play = true, Stop = false, Pause = false, Prev = false, Next = false;
    };
    const Buttons& Enabled() const { return Enabled_; }
    bool RepeatEndPending() const { return RepeatEnd; }

    // Commands of the main window and the tray menu.
    void Play();
    void StopTune();
    void TogglePause();
    void Prev() { UserStep(Backward); }
    void Next() { UserStep(Forward); }
    void OnRecord();
    void CycleLoopMode();
    void ToggleShuffle();
    void SetChannelMute(int channel, bool down);

    // Routes WM_TUNE_FINISHED and WM_PLAY_ENTRY; false for other messages.
    bool HandleMessage(const PostedMessage& message);

    // The entry to play, or -1; fills the tune fields from it. With allowLoad an empty playlist
    // first asks for tunes.
    int SelectEntry(bool noLoadDialog);
    int NextEntryIndex(int direction);
    void PlayCurrentEntry();
    void OnTuneFinished(int direction, bool byUser);
    void OnLoadTunes();
    // Replaces the playlist with the files the user named (dropped, handed over, given at the
    // start, chosen in Load tune(s)), in order, leaving out those of which nothing can be added
    // (a folder brings its tunes, a playlist file its entries). When nothing can be added the
    // list stays as it was. The text returned for the user names each file left out and says
    // why; empty when none was. replaced: whether the list was replaced.
    std::string ReplaceListWithFiles(const std::vector<std::string>& paths, bool& replaced);
    // One file or folder: a folder can replace the list and still name files of it.
    std::string ReplaceListWithFile(const std::string& path, bool& replaced) {
        return ReplaceListWithFiles({path}, replaced);
    }
    // The text of ReplaceListWithFiles in a box.
    void ReportNotAdded(const std::string& text);
    // A drop, a hand-over or a Load: replaces the list with the files and plays, and tells what
    // was left out. False when nothing was added (the list and the tune playing stay).
    bool ReplaceListWithFilesAndPlay(const std::vector<std::string>& paths);
    bool ReplaceListWithFileAndPlay(const std::string& path) { return ReplaceListWithFilesAndPlay({path}); }
    // A later start's file: as ReplaceListWithFileAndPlay. One carried out just before a new
    // recording starts (see BeforeRecording) only replaces the list: the recording is of its tune.
    bool HandOver(const std::string& path);
    // Tells that a tune's init routine failed. When its run latched the machine's emulation
    // error, this box is the one report of it: the error is cleared once the box is closed.
    void ReportInitFailed();
    // The box of ReportInitFailed is open for an emulation error: no other report of it.
    bool ReportingEmulationError() const { return InitFailureOpen; }

    // Hooks of the windows: the files chosen in the open dialog (none: cancelled), the WAV
    // file chosen in the save dialog (empty: cancelled), the tray tooltip, scrolling an entry
    // into view.
    std::function<std::vector<std::string>()> ChooseTunes;
    std::function<std::string()> ChooseRecordFile;
    std::function<void(const std::string&)> TrayTip;
    std::function<void(int)> ShowEntry;
    // Carries out what came while the recording's file was chosen (a later start's file), just
    // before the recording starts.
    std::function<void()> BeforeRecording;
    // The speed went back to normal; the channel mutes were all lifted.
    std::function<void()> SpeedReset;
    std::function<void()> MutesReleased;
    // A recording ended, however: the play mode is back and the buttons are those of what plays.
    std::function<void()> RecordingEnded;
    // The pause between a faded tune end and the next tune.
    std::chrono::milliseconds TuneEndPause{1000};

    int32_t ReplayRate = 0;
    int32_t TuneLength = 0;

  private:
    void UserStep(int direction);
    void WaitForSilence();
    int32_t StartSelectedTune();
    bool ReportResult(int32_t result);
    void ResetSpeed();
    void PlayingTip();
    void AfterRecording();
    void MoveOnFromPassedEnd();

    PlayerEngine& Engine;
    PlaylistEntries& List;
    HWND MainWindow;
    Buttons Enabled_;
    bool RepeatEnd = false;
    bool InitFailureOpen = false;
    bool RecordingStarts = false;      // BeforeRecording runs
    bool ReplacedForRecording = false; // a hand-over replaced the list meanwhile
};
