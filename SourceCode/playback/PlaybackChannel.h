#pragma once

// The messages between the player and its playback process: length-prefixed frames over a pipe,
// each a sequence of integers, reals and byte strings. Both ends are built from the same sources
// and run on the same machine, so values go in this processor's byte order.

#include "PlayerRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnolux::playback {

// What the player asks of the playing back end.
enum class Op : int64_t {
    Load = 1,      // settings, back end, path, the module's description so far
    Play,          // volume
    IsActive,      //
    IsPaused,      //
    TogglePause,   //
    Update,        //
    GetPosition,   //
    SetPosition,   // position
    SongTime,      // the tick's call, which counts a second for some back ends
    ElapsedTime,   //
    Speed,         //
    PatternLength, // position
    SongLength,    // mode
    SwitchSubSong, // row
    Volume,        // 0-100
    Tempo,         // tempo
    Reverb,        // reverb
    Settings, // settings, then which change: 1 BASSMOD's flags, 2 pan or amplify (tag), 3 MilkyPlay's options
    PlaySample, // row
    Spectrum,   // steps
    Cpu,        //
};

class Writer {
  public:
    Writer& integer(int64_t value);
    Writer& real(double value);
    Writer& text(const std::string& value);
    const std::string& bytes() const { return data; }

  private:
    std::string data;
};

// Reads what a Writer wrote; a read past the end gives zero or empty and marks the reader bad.
class Reader {
  public:
    explicit Reader(std::string data) : data(std::move(data)) {}
    int64_t integer();
    double real();
    std::string text();
    bool good() const { return !bad; }

  private:
    bool take(void* out, size_t size);
    std::string data;
    size_t at = 0;
    bool bad = false;
};

void writeSettings(Writer& out, const MusicSettings& settings);
MusicSettings readSettings(Reader& in);
void writeModFileInfo(Writer& out, const ModFileInfo& info);
ModFileInfo readModFileInfo(Reader& in);

// One frame over a socket: false when the peer is gone.
bool sendFrame(int fd, const std::string& payload);
// Blocks for the next frame; nothing when the pipe closed or the frame is malformed.
std::optional<std::string> receiveFrame(int fd);

// The largest frame either side takes: a module's description with its position times.
constexpr uint32_t kMaxFrame = 16u << 20;

} // namespace tarnolux::playback
