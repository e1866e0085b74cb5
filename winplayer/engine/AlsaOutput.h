// The ring-buffer output: an ALSA PCM device fed with a ring of equal buffers, each refilled as
// the device takes it. The device name is a setting ("default" unless set; "null" plays nowhere).
#pragma once

#include "winplayer/engine/BlockRenderer.h"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct _snd_pcm;

class AlsaOutput {
  public:
    explicit AlsaOutput(BlockRenderer& renderer) : Renderer(renderer) {}
    ~AlsaOutput() { Close(); }
    AlsaOutput(const AlsaOutput&) = delete;
    AlsaOutput& operator=(const AlsaOutput&) = delete;

    // ALSA's error lines, from this path and from the streaming path's ALSA driver alike, stay
    // off the console from now on; the last one is kept. Done by Open, once for the process.
    static void KeepLibraryErrors();
    static std::string LastLibraryError();

    // Bytes of one buffer: the ring's length split into count buffers of whole frames.
    static uint32_t BufferBytes(int32_t ringMs, int32_t count);

    // Opens the device, queues the whole ring (silence unless a tune plays) and starts the audio
    // thread. False when the device cannot be opened for the audio format.
    bool Open(const std::string& device, int32_t ringMs, int32_t count);
    void Close();

    bool IsOpen() const { return Pcm != nullptr; }
    // The device failed while playing and could not be recovered; the thread has ended.
    bool Lost() const;
    uint32_t BufferCount() const { return uint32_t(Buffers.size()); }
    uint32_t BufferFrames() const { return Frames; }

  private:
    bool Refill();
    bool Recover(long error);
    bool Lose();
    double Lead() const;
    void Run();

    BlockRenderer& Renderer;
    _snd_pcm* Pcm = nullptr;
    std::vector<std::vector<int16_t>> Buffers;
    uint32_t Frames = 0;        // frames per buffer
    size_t Index = 0;           // the buffer handled next
    uint32_t PendingFrames = 0; // frames of buffer Index not yet taken by the device
    uint64_t FramesWritten = 0;
    std::chrono::steady_clock::time_point Started;
    int Failures = 0;
    uint8_t RunFlag = 0;
    uint8_t Running = 0;
    uint8_t Failed = 0;
    std::thread Worker;
};
