#include "winplayer/engine/WavRecorder.h"

#include "winplayer/engine/PlayerState.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace {

constexpr uint32_t HeaderBytes = 44;

static_assert(std::endian::native == std::endian::little, "samples are written as they are in memory");

void Put16(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
    Put16(at, value);
    Put16(at + 2, value >> 16);
}

void BuildHeader(uint8_t (&header)[HeaderBytes], uint32_t dataBytes) {
    using namespace audio_format;
    std::memcpy(header, "RIFF", 4);
    Put32(header + 4, 36 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    Put32(header + 16, 16);
    Put16(header + 20, 1); // PCM
    Put16(header + 22, Channels);
    Put32(header + 24, FramesPerSecond);
    Put32(header + 28, BytesPerSecond);
    Put16(header + 32, BytesPerFrame);
    Put16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    Put32(header + 40, dataBytes);
}

std::string SystemError() {
    return std::strerror(errno);
}

} // namespace

bool WavRecorder::Open(const std::string& path) {
    Close();
    FilePath = path;
    Reason.clear();
    Written = 0;
    Stopped = false;
    File = std::fopen(path.c_str(), "wb");
    if (File == nullptr) {
        Reason = SystemError();
        return false;
    }
    uint8_t header[HeaderBytes];
    BuildHeader(header, 0);
    if (std::fwrite(header, 1, HeaderBytes, File) != HeaderBytes) {
        Reason = SystemError();
        std::fclose(File);
        File = nullptr;
        return false;
    }
    return true;
}

bool WavRecorder::Write(const void* block, uint32_t bytes) {
    if (File == nullptr || Stopped) return File != nullptr && !Stopped;
    const uint64_t room = Limit - Written;
    const uint32_t take = uint32_t(std::min<uint64_t>(bytes, room));
    if (take > 0 && std::fwrite(block, 1, take, File) != take) {
        Reason = SystemError();
        Stopped = true;
        return false;
    }
    Written += take;
    if (take < bytes) {
        Reason = "the file has reached the largest size a WAV file can have (4 GB)";
        Stopped = true;
        return false;
    }
    return true;
}

bool WavRecorder::Close() {
    if (File == nullptr) return true;
    uint8_t header[HeaderBytes];
    BuildHeader(header, uint32_t(Written));
    bool finished =
        std::fseek(File, 0, SEEK_SET) == 0 && std::fwrite(header, 1, HeaderBytes, File) == HeaderBytes;
    if (std::fclose(File) != 0) finished = false;
    if (!finished && Reason.empty()) Reason = SystemError();
    File = nullptr;
    return finished;
}
