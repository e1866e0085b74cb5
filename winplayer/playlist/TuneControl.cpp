/*
 * Drives playback from the interface thread: it picks the playlist entry to play, has the engine
 * prepare it, reports failures in message boxes, and reacts to a tune's end or a user step
 * according to PlaylistMode and shuffle. Hooks connect it to the windows, and state shared with
 * the audio side goes through LoadShared and StoreShared. A stop fades out and waits for silence
 * before the shared state is reset, and queued end reports of the old tune are dropped so that
 * they cannot advance the new one. OnRecord runs recording and lets a hand-over that arrives
 * during the save dialog replace the list first.
 */
#include "winplayer/playlist/TuneControl.h"

#include "platform/win/AnsiText.h"
#include "platform/win/MessageBox.h"
#include "platform/win/SharedField.h"
#include "winplayer/playlist/AddCheck.h"
#include "plugins/common/PluginResultText.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {
// Cuts the text at 28 characters and adds "..."; strnlen stops at size, so a fixed field without a
// terminator is still read within bounds.
std::string Shortened(const char* text, size_t size) {
    std::string s(text, strnlen(text, size));
    return s.size() > 28 ? s.substr(0, 28) + "..." : s;
}

std::string Caption(const char* suffix) {
    return std::string(PlayerTitle) + suffix;
}

// What PluginFileTooLarge from the current tune's plug-in means for its file, as a sentence.
std::string FileTooLargeMessage(PlayerEngine& engine) {
    // Without a valid plug-in row the text falls back to a generic one.
    const int row = LoadShared(engine.State.CurrentPlugin);
    if (row < 0 || row >= engine.Plugins().Count()) return "Out of Memory";
    std::string text =
        PluginFileTooLargeText(engine.Plugins().Info(row), TuneCall::InitTune, engine.CurrentFile);
    // Capitalises the first letter, because the text stands alone in the box as a sentence.
    text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}
} // namespace

TuneControl::TuneControl(PlayerEngine& engine, PlaylistEntries& list, HWND mainWindow)
    : Engine(engine), List(list), MainWindow(mainWindow) {
    // The box a playlist file that does not fit gives, for every other way of adding too.
    List.ReportLeftOut = [mainWindow](const std::string& notice) {
        MessageBox(mainWindow, Utf8ToAnsi(notice), Caption(" - Load error"),
                   MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
    };
    // The destructor clears this hook, so the engine keeps no callback into a destroyed object.
    Engine.RecordingEnded = [this] { AfterRecording(); };
}

TuneControl::~TuneControl() {
    Engine.RecordingEnded = nullptr;
}

void TuneControl::AfterRecording() {
    // A recording the audio side had to stop (a full disk) leaves its tune playing, as any tune.
    if (Enabled_.Stop) {
        Enabled_ = {true, true, true, true, true};
        // All buttons come back on first, then an end that passed while the mode repeated is acted
        // on.
        MoveOnFromPassedEnd();
    }
    if (RecordingEnded) RecordingEnded();
}

void TuneControl::Play() {
    // In shuffle mode the order restarts with the current entry first, so a new round begins
    // there.
    if (Engine.Settings.ShuffleMode) List.StartShuffleAtCurrent();
    PlayCurrentEntry();
}

void TuneControl::WaitForSilence() {
    Engine.Renderer().StopAndWaitForSilence(PlayerEngine::SilenceLimit);
    StoreShared(Engine.Host.ElapsedTime, 0);
    // The plug-in can no longer report the end of the tune that was playing: a report still
    // queued belongs to it and must not move the new state on.
    DropPostedMessages(MainWindow,
                       [](const PostedMessage& m) { return m.Message == WM_TUNE_FINISHED && m.LParam == 0; });
}

void TuneControl::ResetSpeed() {
    // One play call per tick is normal speed.
    StoreShared(Engine.Host.PlayCallsPerTick, 1);
    if (SpeedReset) SpeedReset();
}

int TuneControl::SelectEntry(bool noLoadDialog) {
    // When noLoadDialog is set, an empty list gives -1 without the dialog.
    if (List.Count() == 0 && !noLoadDialog) OnLoadTunes();
    if (List.Count() == 0) return -1;
    if (Engine.Settings.ShuffleMode) {
        // Here takes the entry under the shuffle cursor without moving the cursor, and it becomes
        // the only current mark.
        const int shuffled = List.NextShuffledEntry(ShuffleOrder::Here, Engine.Settings.PlaylistMode);
        if (shuffled < 0) return -1;
        List.ClearCurrentEntry();
        List.MarkCurrent(shuffled);
    }
    // When no entry is marked current, the search starts at row 0.
    int index = std::max(List.FindCurrentEntry(), 0);
    // Missing entries are passed over downward and lose their current flag; running past the end
    // gives -1 without wrapping.
    while (List.Entry(index).Has(EntryMissing)) {
        List.SetData(index, List.Entry(index).Data & ~EntryCurrent);
        if (++index >= List.Count()) return -1;
    }
    List.MarkCurrent(index);
    const PlaylistEntry& entry = List.Entry(index);
    Engine.CurrentFile = entry.Path();
    if (ShowEntry) ShowEntry(index);
    Engine.CurrentSubtune = entry.Subtune();
    ReplayRate = entry.Rate();
    TuneLength = static_cast<int32_t>(entry.Length());
    return 0;
}

int TuneControl::NextEntryIndex(int direction) {
    const int32_t mode = Engine.Settings.PlaylistMode;
    if (Engine.Settings.ShuffleMode) return List.NextShuffledEntry(direction, mode);
    const int count = List.Count();
    // A one-entry list gives that entry whatever the mode.
    if (count == 1) return 0;
    int index = List.FindCurrentEntry();
    for (int step = 0; step < count; ++step) {
        // In mode 0 either end gives -1; in other modes the index wraps. The step count bounds the
        // search, so a list of missing entries gives -1.
        index += direction == Forward ? 1 : -1;
        if (index >= count)
            index = mode == 0 ? -1 : 0;
        else if (index < 0)
            index = mode == 0 ? -1 : count - 1;
        if (index < 0) return -1;
        if (!List.Entry(index).Has(EntryMissing)) return index;
    }
    return -1;
}

int32_t TuneControl::StartSelectedTune() {
    // This result is returned when no entry could be selected.
    int32_t result = PluginNoPlaylistEntry;
    if (SelectEntry(false) == 0) {
        // Rate and length are published before the tune is prepared, so the audio side has them
        // for the new tune.
        StoreShared(Engine.Host.ReplayRate, ReplayRate);
        StoreShared(Engine.Host.TuneLength, TuneLength);
        result = Engine.PrepareTune(Engine.CurrentFile, Engine.CurrentSubtune);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return result;
}

bool TuneControl::ReportResult(int32_t result) {
    constexpr UINT foreground = MB_SETFOREGROUND;
    // Returns true only when playing should go on: on success, or on a missing tag when warnings
    // are off or the user answers Yes.
    switch (result) {
    case PluginSuccess:
        return true;
    case PluginFileNotFound:
        MessageBox(MainWindow, Utf8ToAnsi(Engine.CurrentFile), Caption(" - File not found"),
                   MB_OK | foreground);
        return false;
    case PluginFileTooLarge:
        MessageBox(MainWindow, FileTooLargeMessage(Engine), Caption(" - Internal Error"), MB_OK | foreground);
        return false;
    case PluginTagMissing:
        return !Engine.Settings.WarnIllegalType ||
               MessageBox(MainWindow, "Illegal file format detected !!\nContinue anyway?",
                          Caption(" - Load error"), MB_YESNO | MB_ICONQUESTION | foreground) == IDYES;
    case PluginInitFailed:
        ReportInitFailed();
        return false;
    case PluginNoPluginForFile:
        MessageBox(MainWindow, "File extension not supported !!!", Caption(" - Load error"),
                   MB_OK | foreground);
        return false;
    default:
        return false;
    }
}

void TuneControl::ReportInitFailed() {
    const bool latched = LoadShared(Engine.Host.EmulationError) != 0;
    // The display refresh goes on inside the box's loop and would report the same failure again.
    InitFailureOpen = latched;
    MessageBox(MainWindow, "Tune init failed !!!", Caption(" - Internal Error"), MB_OK | MB_SETFOREGROUND);
    InitFailureOpen = false;
    // The error is cleared only when it was latched before the box opened.
    if (latched) StoreShared(Engine.Host.EmulationError, uint8_t{0});
}

void TuneControl::PlayingTip() {
    if (TrayTip)
        TrayTip(Shortened(Engine.CurrentTune.Title, sizeof Engine.CurrentTune.Title) + "\n" +
                Shortened(Engine.CurrentTune.Composer, sizeof Engine.CurrentTune.Composer));
}

void TuneControl::PlayCurrentEntry() {
    // While paused, Play resumes the tune instead of restarting it.
    if (LoadShared(Engine.State.Paused)) return TogglePause();
    StopTune();
    // The old tune is stopped and silent before the new one is prepared; on failure TuneReady is
    // cleared, so a later unpause does not start playing.
    if (!ReportResult(StartSelectedTune())) {
        StoreShared(Engine.Host.TuneReady, 0);
        return;
    }
    Enabled_ = {true, true, true, true, true};
    PlayingTip();
    Engine.Play();
}

void TuneControl::StopTune() {
    if (LoadShared(Engine.State.Paused)) TogglePause();
    ResetSpeed();
    if (Enabled_.Stop) {
        Enabled_ = {false, false, false, false, false};
        // A fade step of 1.0 followed by the wait runs only when something was playing, and the
        // recording stops only after silence.
        StoreShared(Engine.Host.FadeOutStep, 1.0f);
        WaitForSilence();
    }
    if (Engine.RecordingRuns()) {
        // Silence is still waited for when only a recording runs.
        if (!Enabled_.Stop) WaitForSilence();
        Engine.StopRecording();
    }
    RepeatEnd = false;
    // Every channel mute and spare shared byte is cleared, so the next tune starts unmuted.
    for (uint8_t& mute : Engine.Host.ChannelMute) StoreShared(mute, uint8_t{0});
    for (uint8_t& spare : Engine.Host.Spare) StoreShared(spare, uint8_t{0});
    if (MutesReleased) MutesReleased();
    Enabled_.Play = true;
    if (TrayTip) TrayTip(PlayerTitle);
}

void TuneControl::TogglePause() {
    if (LoadShared(Engine.State.Paused)) {
        StoreShared(Engine.State.Paused, uint8_t{0});
        // Only a prepared tune plays; a pause from the tray with nothing playing just ends.
        if (Enabled_.Stop && LoadShared(Engine.Host.TuneReady)) StoreShared(Engine.Host.Playing, uint8_t{1});
    } else {
        StoreShared(Engine.Host.Playing, uint8_t{0});
        StoreShared(Engine.State.Paused, uint8_t{1});
    }
}

void TuneControl::UserStep(int direction) {
    if (LoadShared(Engine.State.Paused)) TogglePause();
    OnTuneFinished(direction, true);
}

void TuneControl::OnTuneFinished(int direction, bool byUser) {
    const int32_t mode = Engine.Settings.PlaylistMode;
    const int n = NextEntryIndex(direction);
    // A user step past either end in mode 0 does nothing, and the tune keeps playing.
    if (n == -1 && mode == 0 && byUser) return;
    if (mode == 2 && !byUser) {
        // In mode 2 a natural end only sets RepeatEnd and the tune goes on; MoveOnFromPassedEnd
        // acts on it once the mode changes.
        RepeatEnd = true;
        return;
    }
    ResetSpeed();
    if (!byUser) {
        // A natural end fades with the configured step, waits for silence, then pauses for
        // TuneEndPause before the next tune.
        StoreShared(Engine.Host.FadeOutStep, Engine.Settings.TuneEndFadeStep);
        WaitForSilence();
        std::this_thread::sleep_for(TuneEndPause);
    }
    const int current = List.FindCurrentEntry();
    if (n < 0) return StopTune();
    // Reaching the same entry again in mode 0 or 2 stops the tune at a natural end; a user step
    // leaves it playing.
    if (n == current && (mode == 0 || mode == 2)) {
        if (!byUser) StopTune();
        return;
    }
    List.ClearCurrentEntry();
    List.MarkCurrent(n);
    if (ShowEntry) ShowEntry(n);
    PlayCurrentEntry();
}

void TuneControl::CycleLoopMode() {
    int32_t& mode = Engine.Settings.PlaylistMode;
    // The mode cycles 0, 1, 2, 0.
    mode = mode >= 2 ? 0 : mode + 1;
    MoveOnFromPassedEnd();
}

void TuneControl::MoveOnFromPassedEnd() {
    // The end of a tune was let pass while the mode repeated it: it moves on now that the mode
    // does not.
    if (Engine.Settings.PlaylistMode != 2 && RepeatEnd && LoadShared(Engine.Host.Playing)) {
        RepeatEnd = false;
        // LParam 1 makes this a user step: WaitForSilence does not drop it, and OnTuneFinished
        // does not turn it back into RepeatEnd.
        PostMessage(MainWindow, WM_TUNE_FINISHED, Forward, 1);
    }
}

void TuneControl::ToggleShuffle() {
    Engine.Settings.ShuffleMode = !Engine.Settings.ShuffleMode;
    if (Engine.Settings.ShuffleMode) {
        List.RebuildShuffleOrder();
        List.StartShuffleAtCurrent();
    }
}

void TuneControl::SetChannelMute(int channel, bool down) {
    if (channel >= 0 && channel < 4) StoreShared(Engine.Host.ChannelMute[channel], uint8_t(down ? 1 : 0));
}

bool TuneControl::HandleMessage(const PostedMessage& message) {
    if (message.Message == WM_TUNE_FINISHED) {
        // End reports from the plug-in carry LParam 0 and are ignored while Stop is disabled.
        if (message.LParam == 0 && !Enabled_.Stop) return true; // nothing plays that could have ended
        // Any WParam other than Backward counts as Forward.
        OnTuneFinished(message.WParam == Backward ? Backward : Forward, message.LParam != 0);
        return true;
    }
    if (message.Message == WM_PLAY_ENTRY) {
        if (LoadShared(Engine.State.Paused)) TogglePause();
        Play();
        return true;
    }
    return false;
}

void TuneControl::OnLoadTunes() {
    if (!ChooseTunes) return;
    const std::vector<std::string> files = ChooseTunes();
    if (files.empty()) return;
    // The next dialog opens where these were chosen, also when none of them could be added.
    const std::string& last = files.back();
    // Keeps the path up to and including its last '/'; for example "C:/tunes/a.sid" gives
    // "C:/tunes/", and a path with no '/' gives an empty text because npos + 1 is 0.
    Engine.Settings.LastSearchdir = last.substr(0, last.find_last_of('/') + 1);
    // Chosen with "All files" or typed: what no plug-in takes is checked as a drop is, so that a
    // choice of nothing playable keeps the list the user had.
    ReplaceListWithFilesAndPlay(files);
}

std::string TuneControl::ReplaceListWithFiles(const std::vector<std::string>& paths, bool& replaced) {
    NotAddedList notAdded(Engine);
    // Files are filtered before anything is deleted, so a choice with nothing addable leaves the
    // list intact.
    const std::vector<std::string> addable = AddablePaths(Engine, paths, notAdded);
    replaced = !addable.empty();
    if (replaced) {
        List.DeleteAll();
        AddNamedPaths(List, addable, 0, {Engine.Settings.ResolveSubtunes, Engine.Settings.DefaultPlaytime},
                      notAdded);
    }
    return notAdded.Text();
}

void TuneControl::ReportNotAdded(const std::string& text) {
    ShowNotAdded(MainWindow, text);
}

bool TuneControl::ReplaceListWithFilesAndPlay(const std::vector<std::string>& paths) {
    bool replaced = false;
    const std::string notAdded = ReplaceListWithFiles(paths, replaced);
    if (replaced) {
        // The pause is lifted first, because PlayCurrentEntry would otherwise only toggle it.
        if (LoadShared(Engine.State.Paused)) TogglePause();
        PlayCurrentEntry();
    }
    if (!notAdded.empty()) ReportNotAdded(notAdded);
    return replaced;
}

bool TuneControl::HandOver(const std::string& path) {
    // Outside the BeforeRecording window a hand-over is handled as an ordinary drop.
    if (!RecordingStarts) return ReplaceListWithFileAndPlay(path);
    bool replaced = false;
    const std::string notAdded = ReplaceListWithFile(path, replaced);
    if (!notAdded.empty()) ReportNotAdded(notAdded);
    // Tells OnRecord that the list changed, so it prepares the new tune.
    if (replaced) ReplacedForRecording = true;
    return replaced;
}

void TuneControl::OnRecord() {
    StoreShared(Engine.Host.FadeOutStep, 1.0f);
    // A second Record while recording only stops it.
    if (Engine.RecordingRuns()) return StopTune();
    if (LoadShared(Engine.State.Paused)) TogglePause();
    if (Enabled_.Stop) WaitForSilence();
    ResetSpeed();
    if (!ReportResult(StartSelectedTune())) {
        StoreShared(Engine.Host.TuneReady, 0);
        return;
    }
    // While the save dialog is open, only Stop can be used on the prepared tune.
    Enabled_.Pause = Enabled_.Prev = Enabled_.Next = false;
    std::string path = ChooseRecordFile ? ChooseRecordFile() : std::string();
    if (path.empty()) {
        // A cancelled dialog leaves the tune prepared but not playing, with only Play enabled.
        Enabled_.Stop = false;
        Enabled_.Play = true;
        return;
    }
    // The extension is compared without case: "take.WAV" is kept as it is, and "take" becomes
    // "take.wav".
    std::string ending = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ending != ".wav") path += ".wav";
    Engine.Settings.LastRecordfile = path;
    // A later start's file that came while the dialog was open goes first: its tune is recorded,
    // from its start, instead of its hand-over ending the recording at once.
    RecordingStarts = true;
    ReplacedForRecording = false;
    if (BeforeRecording) BeforeRecording();
    RecordingStarts = false;
    // The tune is prepared again only when a hand-over replaced the list.
    if (ReplacedForRecording && !ReportResult(StartSelectedTune())) {
        StoreShared(Engine.Host.TuneReady, 0);
        Enabled_ = {};
        return;
    }
    if (!Engine.StartRecording(path)) {
        // On failure the buttons go back to their defaults, with only Play enabled.
        Enabled_ = {};
        return;
    }
    Enabled_.Stop = true;
    Enabled_.Play = false;
    PlayingTip();
    Engine.Play();
}
