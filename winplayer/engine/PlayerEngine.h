// The player without its windows: the emulated machine, the host record, the settings, the
// plug-ins, the WAV recorder and the sound output with its audio thread, brought up and down in
// the player's order. The interface thread owns it; only the audio thread's blocks run elsewhere.
#pragma once

#include "winplayer/engine/AudioOutput.h"
#include "winplayer/engine/BlockRenderer.h"
#include "winplayer/engine/PlayerSettings.h"
#include "winplayer/engine/PlayerState.h"
#include "plugins/common/HostRecordReports.h"
#include "winplayer/engine/PluginHost.h"
#include "winplayer/engine/WavRecorder.h"

#include "machine/EmuMachine.h"
#include "plugins/common/HostRecordReports.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class PlayerEngine {
  public:
    static constexpr auto SilenceLimit = std::chrono::milliseconds(5000);

    // settingsSource: where the settings are read when that is not where they are saved (empty:
    // the same file); its keys are carried over into the saved file.
    PlayerEngine(std::string settingsPath, std::string pluginFolder, std::string settingsSource = {});
    PlayerEngine(const PlayerEngine&) = delete;
    PlayerEngine& operator=(const PlayerEngine&) = delete;

    // Fills the host record, resets the machine, loads the plug-ins and the settings. False (after
    // telling the user) when no plug-in was found: the program ends.
    bool Initialise(HWND mainWindow);
    // Opens the sound output, offering the other path when needed. False: the program ends with
    // exit code -1 and saves nothing.
    bool OpenAudio() { return Output.OpenWithFallback(MainWindow); }
    // Closes the sound output once the audio side is silent, stores the four output values and
    // opens the chosen path (offering the other one as at start-up); playback goes on as before.
    // False when no output could be opened: the program must end.
    bool RestartAudio(bool forceWaveOut, int32_t waveOutMs, int32_t waveOutBuffers,
                      int32_t replayBufferBytes);

    // Stops playback and waits (bounded) until the audio thread has left the plug-in.
    bool Stop();
    // Stops, then prepares a tune for playing: finds its plug-in and runs PluginInitTune. A
    // PluginResult; PluginNoPluginForFile when no plug-in takes the file, PluginInitFailed when the
    // audio side did not go silent.
    int32_t PrepareTune(const std::string& path, int32_t subtune);
    void Play();

    // Opens the WAV file, sets Recording and makes the tune repeat (play mode 2) for as long as
    // the recording runs; false after telling the user why the file cannot be written. A
    // recording still running is ended first.
    bool StartRecording(const std::string& path);
    // Ends the recording if one runs: clears Recording, finishes the file and puts back the play
    // mode that was in use when it began. Call while the audio side is silent.
    void StopRecording();
    // A recording runs: started and not yet ended here, although the audio thread may have had
    // to stop writing it (Recording is 0 then, until CheckOutput or StopRecording ends it).
    bool RecordingRuns() const { return RecordingMode.has_value(); }
    // For the interface's timer: ends and reports a recording the audio thread had to stop, and
    // offers the other sound path when the one in use was lost. False: the program must end
    // (exit code -1).
    bool CheckOutput();
    // Called whenever a recording has ended, however, once the play mode is back and before a
    // box tells why it stopped.
    std::function<void()> RecordingEnded;

    // The Close command and the window's end: stop, unload the plug-ins, save the settings, close
    // the sound output. The player's settings are saved only when saveSettings is set; the
    // plug-ins save theirs as they are unloaded. Why any of them could not be saved, for the
    // user, a line each (the player's first); empty when they were (or were not to be).
    std::string Shutdown(bool saveSettings = true);

    PluginHostInfo Host{};
    HostRecordReports Reports{Host}; // how the machine reports a failed run into Host
    TuneInfo CurrentTune{};
    PlayerState State;
    PlayerSettings Settings;
    std::string CurrentFile;
    int32_t CurrentSubtune = 1;

    PluginHost& Plugins() { return PluginTable; }
    AudioOutput& Audio() { return Output; }
    WavRecorder& Recorder() { return Wav; }
    BlockRenderer& Renderer() { return Blocks; }
    const std::string& SettingsPath() const { return SettingsFile; }

  private:
    // Every way a recording ends comes here. cut: the audio thread had to stop writing it.
    void EndRecording(bool cut);

    std::string SettingsFile;
    std::string PluginFolder;
    std::string SettingsSource;
    HWND MainWindow = nullptr;
    bool ShutDown = false;
    // The play mode to put back when the running recording ends; none while none runs.
    std::optional<int32_t> RecordingMode;
    std::unique_ptr<EmuMachine> Machine = std::make_unique<EmuMachine>();
    PluginHost PluginTable{Host, State};
    WavRecorder Wav;
    BlockRenderer Blocks{Host, State, PluginTable.Table(), Wav};
    AudioOutput Output{Blocks, Host, Settings};
};
