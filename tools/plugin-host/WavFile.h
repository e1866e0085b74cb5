// A 44100 Hz, 16-bit stereo PCM WAV file written as it grows; the sizes in the header are
// filled in when the file is closed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class WavFile {
  public:
    WavFile() = default;
    ~WavFile();
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    bool Open(const std::string& path);
    // Appends bytes of interleaved little-endian samples.
    bool Write(const int16_t* samples, uint32_t bytes);
    // Completes the header; false when anything failed to write.
    bool Close();

  private:
    std::FILE* File = nullptr;
    uint64_t DataBytes = 0;
    bool Failed = false;
    std::vector<uint8_t> Bytes; // a block in the file's byte order, where the host's differs
    std::vector<char> Buffer;   // the open file's buffer
};
