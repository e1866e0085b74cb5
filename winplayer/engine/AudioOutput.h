// The player's sound output: the streaming path (SDL) or the ring-buffer path (ALSA), chosen by
// ForceWaveOut, with the offer of the other path when the chosen one cannot be opened.
#pragma once

#include "winplayer/engine/AlsaOutput.h"
#include "winplayer/engine/PlayerSettings.h"
#include "winplayer/engine/SdlOutput.h"

#include "platform/win/Window.h"

class AudioOutput {
  public:
    AudioOutput(BlockRenderer& renderer, PluginHostInfo& host, PlayerSettings& settings)
        : Host(host), Settings(settings), Streaming(renderer), Ring(renderer) {}

    // The streaming path.
    bool OpenDirectSound() { return Streaming.Open(uint32_t(Settings.DXReplayBufferlen)); }
    void CloseDirectSound() { Streaming.Close(); }
    // The ring-buffer path.
    bool OpenWaveOut();
    void CloseWaveOut() { Ring.Close(); }

    // Opens the path ForceWaveOut selects; when that fails, asks whether to try the other one and
    // remembers the answer in ForceWaveOut. False when no output is open: the program must end
    // (with exit code -1) without saving its settings.
    bool OpenWithFallback(HWND owner);
    // The path in use failed while open (its device went away and did not come back).
    bool Lost() const { return Settings.ForceWaveOut ? Ring.Lost() : Streaming.Lost(); }
    // Closes the failed path and offers the other one as when opening; false as above.
    bool RecoverLostOutput(HWND owner);
    // Closes the path ForceWaveOut selects.
    void Close();

    const SdlOutput& StreamingPath() const { return Streaming; }
    const AlsaOutput& RingPath() const { return Ring; }

  private:
    bool OpenSelected();
    bool OfferOtherPath(HWND owner);

    PluginHostInfo& Host;
    PlayerSettings& Settings;
    SdlOutput Streaming;
    AlsaOutput Ring;
};
