#include "WavFile.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace {

constexpr uint32_t SampleRate = 44100;
constexpr uint16_t Channels = 2;
constexpr uint16_t BitsPerSample = 16;
constexpr uint32_t HeaderBytes = 44;
constexpr size_t WriteBufferBytes = size_t(1) << 20;

void Put16(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
    Put16(at, uint16_t(value));
    Put16(at + 2, uint16_t(value >> 16));
}

void BuildHeader(uint8_t (&header)[HeaderBytes], uint32_t dataBytes) {
    const uint16_t blockAlign = Channels * BitsPerSample / 8;
    std::copy_n("RIFF", 4, header);
    Put32(header + 4, 36 + dataBytes);
    std::copy_n("WAVEfmt ", 8, header + 8);
    Put32(header + 16, 16);
    Put16(header + 20, 1); // PCM
    Put16(header + 22, Channels);
    Put32(header + 24, SampleRate);
    Put32(header + 28, SampleRate * blockAlign);
    Put16(header + 32, blockAlign);
    Put16(header + 34, BitsPerSample);
    std::copy_n("data", 4, header + 36);
    Put32(header + 40, dataBytes);
}

} // namespace

WavFile::~WavFile() {
    Close();
}

bool WavFile::Open(const std::string& path) {
    Close();
    File = std::fopen(path.c_str(), "wb");
    if (File == nullptr) return false;
    // Blocks of the player's size are small: gather many per write (the C library would take
    // the file system's block size for a buffer of its own).
    Buffer.resize(WriteBufferBytes);
    std::setvbuf(File, Buffer.data(), _IOFBF, Buffer.size());
    DataBytes = 0;
    Failed = false;
    uint8_t header[HeaderBytes];
    BuildHeader(header, 0);
    Failed = std::fwrite(header, 1, HeaderBytes, File) != HeaderBytes;
    return !Failed;
}

bool WavFile::Write(const int16_t* samples, uint32_t bytes) {
    if (File == nullptr) return false;
    const void* data = samples;
    if constexpr (std::endian::native != std::endian::little) {
        // The file's samples are little-endian.
        Bytes.resize(bytes);
        for (uint32_t i = 0; i + 1 < bytes; i += 2) Put16(&Bytes[i], static_cast<uint16_t>(samples[i / 2]));
        data = Bytes.data();
    }
    if (std::fwrite(data, 1, bytes, File) != bytes) Failed = true;
    DataBytes += bytes;
    return !Failed;
}

bool WavFile::Close() {
    if (File == nullptr) return !Failed;
    // A RIFF file cannot say more than 4 GB; such a file keeps the largest size it can.
    const uint32_t dataBytes = DataBytes > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu - 36 : uint32_t(DataBytes);
    uint8_t header[HeaderBytes];
    BuildHeader(header, dataBytes);
    if (std::fseek(File, 0, SEEK_SET) != 0 || std::fwrite(header, 1, HeaderBytes, File) != HeaderBytes)
        Failed = true;
    if (std::fclose(File) != 0) Failed = true;
    File = nullptr;
    return !Failed;
}
