// One block of output, as both output paths produce it: rendered by the current plug-in while a
// tune plays or fades, silence otherwise, and the silence reported to the interface thread.
#pragma once

#include "winplayer/engine/PlayerState.h"
#include "winplayer/engine/WavRecorder.h"

#include "plugins/common/PluginInterface.h"

#include <chrono>
#include <thread>

// Waits until the other thread has stored value into the flag; false when the limit passed first.
bool WaitForFlag(const uint8_t& flag, uint8_t value, std::chrono::milliseconds limit);

// Waits (bounded) until an audio thread that was asked to end has cleared its running flag, then
// joins it. A thread stuck in a plug-in that never returns is left behind.
void EndAudioThread(std::thread& worker, const uint8_t& running);

// Names the calling thread "tiv-audio" (shown by ps and debuggers).
void NameAudioThread();

class BlockRenderer {
  public:
    BlockRenderer(PluginHostInfo& host, PlayerState& state, const PluginEntryPoints* table,
                  WavRecorder& recorder)
        : Host(host), State(state), Table(table), Recorder(recorder) {}

    // Audio thread. bytes is a multiple of 4; longer blocks go to the plug-in in parts it accepts.
    void Render(int16_t* block, uint32_t bytes);
    // Audio thread, when it ends: it no longer calls the plug-in.
    void ReportIdle();

    // Interface thread: stops playback and waits until the audio thread renders silence. False
    // when it did not within the limit (the plug-in may still be rendering).
    bool StopAndWaitForSilence(std::chrono::milliseconds limit);
    // Interface thread: true once after the audio thread stopped a recording that could not go on.
    bool TakeRecordingCut();
    // Either thread: a tune plays or fades out, so blocks come from the plug-in.
    bool Audible() const;

  private:
    PluginHostInfo& Host;
    PlayerState& State;
    const PluginEntryPoints* Table;
    WavRecorder& Recorder;
    uint8_t RecordingCut = 0;
};
