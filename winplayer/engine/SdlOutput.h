// The streaming output: an SDL audio device fed from a queue that the audio thread tops up to the
// buffer length every 10 ms. SDL picks its driver itself (PipeWire, PulseAudio, ALSA; the
// SDL_AUDIODRIVER variable is honoured).
#pragma once

#include "winplayer/engine/BlockRenderer.h"

#include <cstdint>
#include <thread>
#include <vector>

class SdlOutput {
  public:
    static constexpr auto PollPeriod = std::chrono::milliseconds(10);
    // The plug-in renders in blocks of one poll period: its output then does not depend on how
    // far the device happened to get between two polls.
    static constexpr uint32_t BlockBytes = audio_format::BytesPerSecond / 100;

    explicit SdlOutput(BlockRenderer& renderer) : Renderer(renderer) {}
    ~SdlOutput() { Close(); }
    SdlOutput(const SdlOutput&) = delete;
    SdlOutput& operator=(const SdlOutput&) = delete;

    // Opens the default device with a queue of bufferBytes (whole blocks, at least one), fills it
    // (the first fill takes the whole buffer), starts playing and starts the audio thread.
    bool Open(uint32_t bufferBytes);
    void Close();

    bool IsOpen() const { return Initialised; }
    // The device was lost while playing and could not be opened again; the thread has ended.
    bool Lost() const;
    // Bytes rendered by the poll at opening.
    uint32_t FirstFillBytes() const { return FirstFill; }

  private:
    bool OpenDevice();
    void CloseDevice();
    bool Poll();
    bool Reopen();
    void Run();

    BlockRenderer& Renderer;
    bool Initialised = false;
    uint32_t Device = 0; // the audio thread's while it runs
    std::vector<int16_t> Buffer;
    uint32_t BufferBytes = 0;
    uint8_t Running = 0;
    uint8_t StopRequest = 0;
    uint8_t Failed = 0;
    uint32_t LastFill = 0; // bytes rendered by the latest poll
    uint32_t FirstFill = 0;
    int Reopens = 0; // attempts since the device last played for a while
    std::chrono::steady_clock::time_point LastReopen;
    std::thread Worker;
};
