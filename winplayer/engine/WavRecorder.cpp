/*
 * Records rendered audio as a 16-bit stereo WAV file. Open writes a header with a data length of
 * 0. Write appends blocks until the first error or the size limit, then stops for good. Close cuts
 * off any partial frame and rewrites the header with the final length. Reason keeps the text of
 * the first failure for the user.
 */
#include "winplayer/engine/WavRecorder.h"

#include "winplayer/engine/PlayerState.h"

#include "platform/files/ReplaceFile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr uint32_t HeaderBytes = 44;

// Samples are copied raw, and WAV is little-endian, so the host must be too.
static_assert(std::endian::native == std::endian::little, "samples are written as they are in memory");

void Put16(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
    Put16(at, value);
    Put16(at + 2, value >> 16);
}

// RIFF size = 36 + dataBytes: one second (176400 bytes) gives 176436.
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
    // An existing file is truncated.
    File = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (File < 0) {
        Reason = SystemError();
        return false;
    }
    uint8_t header[HeaderBytes];
    BuildHeader(header, 0);
    size_t done = 0;
    if (!WriteFileAll(File, header, HeaderBytes, done)) {
        Reason = SystemError();
        ::close(File);
        File = -1;
        return false;
    }
    return true;
}

bool WavRecorder::Write(const void* block, uint32_t bytes) {
    // A stopped or closed recorder writes nothing and returns false.
    if (File < 0 || Stopped) return File >= 0 && !Stopped;
    const uint64_t room = Limit - Written;
    // A block is cut to the room left under Limit: with 10 bytes left, a 1764-byte block writes 10
    // and recording stops.
    const uint32_t take = uint32_t(std::min<uint64_t>(bytes, room));
    size_t done = 0;
    const bool written = WriteFileAll(File, block, take, done);
    // Bytes that did get out are counted even on failure, so Close can trim them to whole frames.
    Written += done;
    if (!written) {
        Reason = SystemError();
        Stopped = true;
        return false;
    }
    if (take < bytes) {
        Reason = "the file has reached the largest size a WAV file can have (4 GB)";
        Stopped = true;
        return false;
    }
    return true;
}

bool WavRecorder::Close() {
    if (File < 0) return true;
    // Samples come in whole frames; a write cut short leaves part of one, which goes.
    const uint64_t frames = Written / audio_format::BytesPerFrame * audio_format::BytesPerFrame;
    bool finished = true;
    const auto failed = [&] {
        // Only the first failure sets Reason, and a Reason from Write is kept.
        if (finished && Reason.empty()) Reason = SystemError();
        finished = false;
    };
    if (frames != Written && ::ftruncate(File, off_t(HeaderBytes + frames)) != 0) failed();
    Written = frames;
    uint8_t header[HeaderBytes];
    BuildHeader(header, uint32_t(Written));
    if (::pwrite(File, header, HeaderBytes, 0) != ssize_t(HeaderBytes)) failed();
    if (::close(File) != 0) failed();
    // The descriptor is dropped even when close fails.
    File = -1;
    return finished;
}
