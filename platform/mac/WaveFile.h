#pragma once

// A RIFF WAVE file of 16-bit PCM written as it is rendered: the header goes first with its sizes
// left open, finish() fills them in. A file that fails or is abandoned is removed.

#include <cstdint>
#include <cstdio>
#include <string>

namespace mac {

class WaveFile {
  public:
    WaveFile() = default;
    ~WaveFile(); // removes an unfinished file
    WaveFile(const WaveFile&) = delete;
    WaveFile& operator=(const WaveFile&) = delete;

    bool create(const std::string& path, uint32_t rate, int channels);
    // Samples in this processor's order; false once the file cannot take them.
    bool write(const int16_t* samples, size_t count);
    bool finish();
    uint64_t dataBytes() const { return data; }

  private:
    void abandon();

    std::FILE* file = nullptr;
    std::string path;
    uint64_t data = 0;
};

} // namespace mac
