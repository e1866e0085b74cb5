/*
 * Writes a 16-bit PCM RIFF WAVE file in three steps: create() writes a 44-byte header with both
 * size fields zero, write() appends little-endian samples and counts the bytes, and finish() seeks
 * back to fill in the two sizes. The FILE pointer is the state that ties these together. Any
 * failure calls abandon(), which closes and deletes the file, and the destructor does the same to
 * a file never finished, so a partial file does not stay on disk.
 */
#include "WaveFile.h"

#include <array>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace mac {

namespace {

// The header is 44 bytes. The RIFF size field counts everything after its first 8 bytes, so it
// equals data + 36, and kMaxData keeps that sum within 32 bits.
constexpr size_t kHeaderSize = 44;
// The RIFF sizes are 32-bit.
constexpr uint64_t kMaxData = 0xFFFFFFFFull - (kHeaderSize - 8);

void put32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

void put16(unsigned char* at, uint16_t value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

} // namespace

WaveFile::~WaveFile() {
    abandon();
}

// Does nothing once finish() has closed the file, so the destructor leaves a finished file in
// place.
void WaveFile::abandon() {
    if (!file) return;
    std::fclose(file);
    file = nullptr;
    ::unlink(path.c_str());
}

bool WaveFile::create(const std::string& target, uint32_t rate, int channels) {
    // A file still open from an earlier create() is removed before the new one starts.
    abandon();
    path = target;
    data = 0;
    file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::array<unsigned char, kHeaderSize> h{};
    const uint16_t blockAlign = static_cast<uint16_t>(channels * 2);
    std::memcpy(&h[0], "RIFF", 4);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put32(&h[16], 16);
    put16(&h[20], 1); // PCM
    put16(&h[22], static_cast<uint16_t>(channels));
    put32(&h[24], rate);
    // Bytes per second is rate times block align: 44100 Hz stereo gives 44100 * 4 = 176400.
    put32(&h[28], rate * blockAlign);
    put16(&h[32], blockAlign);
    put16(&h[34], 16);
    std::memcpy(&h[36], "data", 4);
    if (std::fwrite(h.data(), 1, h.size(), file) != h.size()) {
        abandon();
        return false;
    }
    return true;
}

bool WaveFile::write(const int16_t* samples, size_t count) {
    if (!file) return false;
    if (count == 0) return true; // a song that ends at once writes nothing
    // Refusing here, before writing, keeps both size fields from overflowing at finish(). For
    // example, with data at 4294967200, a count of 100 would reach 4294967400, past the limit.
    if (data + count * 2 > kMaxData) {
        abandon();
        return false;
    }
    std::vector<unsigned char> bytes(count * 2);
    // Each sample is stored low byte first, whatever the host's byte order.
    for (size_t i = 0; i < count; ++i) put16(&bytes[2 * i], static_cast<uint16_t>(samples[i]));
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        abandon();
        return false;
    }
    data += bytes.size();
    return true;
}

bool WaveFile::finish() {
    if (!file) return false;
    unsigned char size[4];
    // The RIFF size at offset 4 is data plus the 36 header bytes that follow it. The data size
    // goes at offset 40, right after "data".
    put32(size, static_cast<uint32_t>(data + kHeaderSize - 8));
    bool ok = std::fseek(file, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file) == 4;
    put32(size, static_cast<uint32_t>(data));
    ok = ok && std::fseek(file, 40, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file) == 4;
    if (!ok) {
        abandon();
        return false;
    }
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    // A failed close may have lost buffered samples, so the file is removed in that case too.
    if (!closed) ::unlink(path.c_str());
    return closed;
}

} // namespace mac
