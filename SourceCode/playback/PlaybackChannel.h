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
    Sounded,    // 1 the song rendered sound, 0 not, 2 the back end cannot tell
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

// A payload with its length in front, as it crosses the socket.
std::string frameOf(const std::string& payload);
// One frame over a socket: false when the peer is gone.
bool sendFrame(int fd, const std::string& payload);
// Blocks for the next frame; nothing when the pipe closed or the frame is malformed.
std::optional<std::string> receiveFrame(int fd);

// The largest frame either side takes: a module's description with its position times.
constexpr uint32_t kMaxFrame = 16u << 20;

// The bytes that came from the peer so far, cut into frames as they complete: a frame may come
// in pieces, over several reads.
class FrameInbox {
  public:
    void add(const char* bytes, size_t size) { data.append(bytes, size); }
    enum class Next { Frame, Incomplete, Malformed };
    // The next whole frame's payload; Malformed when its length is beyond kMaxFrame.
    Next next(std::string& payload);
    bool empty() const { return at == data.size(); }

  private:
    std::string data;
    size_t at = 0;
};

// Every request and answer starts with its sequence number: an answer names the request it is for.
using Sequence = int64_t;

// What the back end may change while it plays; it comes with every answer, and a query the
// playback process is late with is answered from the last one that came.
struct RunningState {
    std::string trackLength;
    int64_t totalTime = 0, runningTime = 0; // seconds
    int positionCount = 0, currentSubSong = 0, positionMax = 0;
    bool measuredLength = false;
    double speedControl = 0;
    std::string tempo;
    bool active = false, paused = false;
    int position = 0; // 1-based, 0 before the first
    // Why the song stopped: its sound output went away. In the one answer after it happened.
    std::string lostOutput;
};
void writeRunningState(Writer& out, const RunningState& state);
// Nothing when the answer is short or a value lies outside what any module has.
std::optional<RunningState> readRunningState(Reader& in);
// Whether a count, number or position read from an answer is one a module may have.
bool plausibleCount(int64_t value);

} // namespace tarnolux::playback
