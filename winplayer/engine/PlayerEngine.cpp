/*
 * Brings the player's engine up and down and runs its interface-thread operations. Initialise
 * fills the host record and loads the plug-ins and settings before OpenAudio is called. Tune
 * changes, output restarts and shutdown go through Stop, which waits for the audio thread to
 * render silence before plug-ins or output are touched. A recording swaps in play mode 2 and keeps
 * the old mode in RecordingMode. Every end of a recording passes through EndRecording, which puts
 * the mode back and tells the user when the file was cut or could not be finished.
 */
#include "winplayer/engine/PlayerEngine.h"

#include "platform/win/MessageBox.h"
#include "platform/win/SharedField.h"

#include <cstdio>

namespace {

std::string Caption(const char* suffix) {
    return std::string(PlayerTitle) + suffix;
}

} // namespace

PlayerEngine::PlayerEngine(std::string settingsPath, std::string pluginFolder, std::string settingsSource)
    : SettingsFile(std::move(settingsPath)), PluginFolder(std::move(pluginFolder)),
      SettingsSource(settingsSource.empty() ? SettingsFile : std::move(settingsSource)) {}

bool PlayerEngine::Initialise(HWND mainWindow) {
    MainWindow = mainWindow;
    Host = PluginHostInfo{};
    Host.ShellVersion = HostShellVersion;
    Host.MainWindow = mainWindow;
    Host.Machine = Machine.get();
    Host.TuneLength = 0xFFFFFF;
    Host.ReplayRate = 50;
    Host.FadeInStep = 1.0f;
    // Settings are only loaded further down, so this takes the value Settings holds from
    // construction.
    Host.FadeOutStep = Settings.TuneEndFadeStep;
    CurrentTune = TuneInfo{};
    CurrentTune.SubtuneCount = 1;
    CurrentTune.DefaultSubtune = 1;
    CurrentTune.ReplayRate = 50;
    Machine->AttachHost(&Reports);
    Machine->ResetMachine();

    // Replaces the built-in ShellVersion set above, and is read before the plug-ins are loaded.
    Host.ShellVersion = ReadShellVersion(SettingsSource);
    const int count = PluginTable.LoadPlugins(PluginFolder);
    for (const std::string& problem : PluginTable.Problems())
        std::fprintf(stderr, "tiv: %s%s\n", PluginFolder.c_str(), problem.c_str());
    // Any problems have already been printed to stderr, each prefixed with the plug-in folder.
    if (count == 0) {
        MessageBox(mainWindow, "TIV plugin(s) not found !!!\nProgram termination",
                   Caption(" - Initialisation error"), MB_OK | MB_ICONERROR);
        return false;
    }
    LoadPlayerSettings(SettingsSource, Settings, Host);
    // What the main window's timer keeps setting from its sliders: normal speed, the stored volume.
    StoreShared(Host.PlayCallsPerTick, 1);
    // A stored value of 80, for example, gives 0.8f.
    StoreShared(Host.MasterVolume, float(Settings.MasterVolumeValue) * 0.01f);
    return true;
}

bool PlayerEngine::Stop() {
    StoreShared(Host.FadeOutStep, 1.0f);
    // False when no silence was reported within 5 s. PrepareTune then gives up, and Shutdown
    // closes the output before unloading.
    return Blocks.StopAndWaitForSilence(SilenceLimit);
}

bool PlayerEngine::RestartAudio(bool forceWaveOut, int32_t waveOutMs, int32_t waveOutBuffers,
                                int32_t replayBufferBytes) {
    // Read before Stop clears it (and OpenWithFallback clears it again), so playback resumes after
    // the reopen.
    const uint8_t playing = LoadShared(Host.Playing);
    Stop();
    Output.Close();
    Settings.WaveOutBufferTime_ms = waveOutMs;
    Settings.ForceWaveOut = forceWaveOut;
    Settings.WaveOutNrOfSoundBuffers = waveOutBuffers;
    Settings.DXReplayBufferlen = replayBufferBytes;
    // On failure Playing stays 0 and no output is open.
    if (!Output.OpenWithFallback(MainWindow)) return false;
    StoreShared(Host.Playing, playing);
    return true;
}

int32_t PlayerEngine::PrepareTune(const std::string& path, int32_t subtune) {
    if (!Stop()) {
        StoreShared(Host.TuneReady, 0);
        return PluginInitFailed;
    }
    CurrentFile = path;
    CurrentSubtune = subtune;
    const int index = PluginTable.FindPluginForFile(path, CurrentFile, Settings.SupportSwapFilenames);
    if (index < 0) {
        StoreShared(Host.TuneReady, 0);
        return PluginNoPluginForFile;
    }
    // The new tune counts its time from zero.
    StoreShared(Host.ElapsedTime, 0);
    const int32_t result = PluginTable.Entries(index).InitTune(&CurrentTune, path.c_str(), subtune);
    // A missing tag still counts as usable: TuneReady is cleared only for other failures.
    if (result != PluginSuccess && result != PluginTagMissing) StoreShared(Host.TuneReady, 0);
    return result;
}

void PlayerEngine::Play() {
    StoreShared(Host.Playing, 1);
}

bool PlayerEngine::StartRecording(const std::string& path) {
    // Ends any running recording first, so its play mode is put back before RecordingMode is
    // overwritten. Otherwise the saved mode would be 2.
    StopRecording();
    StoreShared(Host.FadeOutStep, 1.0f);
    if (!Wav.Open(path)) {
        StoreShared(State.Recording, 0);
        MessageBox(MainWindow, "Cannot record to " + path + ":\n" + Wav.Error(), Caption(" - Record error"),
                   MB_OK | MB_ICONERROR);
        return false;
    }
    // The recorded tune repeats rather than give way to the next entry.
    RecordingMode = Settings.PlaylistMode;
    Settings.PlaylistMode = 2;
    // Set only after the file is open, so the audio thread never writes to an unopened recorder.
    StoreShared(State.Recording, 1);
    return true;
}

void PlayerEngine::StopRecording() {
    // A stop the audio thread made that the interface has not taken yet is told as such.
    EndRecording(Blocks.TakeRecordingCut());
}

void PlayerEngine::EndRecording(bool cut) {
    StoreShared(State.Recording, 0);
    const bool open = Wav.IsOpen();
    // With no file open this counts as finished, so ending with nothing recorded shows no box.
    const bool finished = Wav.Close() || !open;
    // Only a recording started here has a mode to restore and fires RecordingEnded.
    if (RecordingMode) {
        Settings.PlaylistMode = *RecordingMode;
        RecordingMode.reset();
        if (RecordingEnded) RecordingEnded();
    }
    if (cut)
        MessageBox(MainWindow, "Recording stopped: " + Wav.Path() + "\n" + Wav.Error(),
                   Caption(" - Record error"), MB_OK | MB_ICONWARNING);
    else if (!finished)
        MessageBox(MainWindow, "The recording " + Wav.Path() + " could not be finished:\n" + Wav.Error(),
                   Caption(" - Record error"), MB_OK | MB_ICONERROR);
}

bool PlayerEngine::CheckOutput() {
    if (Blocks.TakeRecordingCut()) EndRecording(true);
    // The other path is offered only when the one in use reports itself lost.
    return !Output.Lost() || Output.RecoverLostOutput(MainWindow);
}

std::string PlayerEngine::Shutdown(bool saveSettings) {
    // A second call does nothing and returns an empty string.
    if (ShutDown) return {};
    ShutDown = true;
    // A plug-in that does not go silent must not be unloaded under the audio thread.
    if (!Stop()) Output.Close();
    StopRecording();
    // Unloading happens after the audio side is silent or closed and the recording has ended.
    const std::vector<std::string> pluginsUnsaved = PluginTable.UnloadPlugins();
    std::string error;
    if (saveSettings) SavePlayerSettings(SettingsFile, Settings, Host, SettingsSource, error);
    // A player error followed by two plug-in errors becomes three lines, the player's first.
    for (const std::string& unsaved : pluginsUnsaved) error += (error.empty() ? "" : "\n") + unsaved;
    Output.Close();
    return error;
}
