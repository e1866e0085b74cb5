// Writes the player's output to a WAV file: 44100 Hz, 16-bit, stereo PCM, as rendered.
#pragma once

#include <cstdint>
#include <string>

class WavRecorder {
  public:
    // The most sample data a RIFF file can describe, in whole frames.
    static constexpr uint64_t MaxDataBytes = (0xFFFFFFFFull - 36) & ~3ull;

    explicit WavRecorder(uint64_t maxDataBytes = MaxDataBytes) : Limit(maxDataBytes) {}
    ~WavRecorder() { Close(); }
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;

    // Starts a new file (an open one is closed first; an existing file is replaced). False when the
    // file cannot be created: Error() says why.
    bool Open(const std::string& path);
    // Appends to the data chunk when a file is open. False when the recording had to stop: the file
    // is full (RIFF sizes end at 4 GiB) or could not be written (a full disk); what fits is kept,
    // Error() says why.
    bool Write(const void* block, uint32_t bytes);
    // Writes the chunk sizes and closes the file; false when the file could not be finished. The
    // data chunk is what the file holds, in whole frames: a write that a full disk cut short
    // inside a frame is cut back to the frame before it.
    bool Close();

    bool IsOpen() const { return File >= 0; }
    uint64_t DataBytes() const { return Written; }
    const std::string& Path() const { return FilePath; }
    const std::string& Error() const { return Reason; }

  private:
    uint64_t Limit;
    int File = -1;
    uint64_t Written = 0;
    bool Stopped = false;
    std::string FilePath;
    std::string Reason;
};
