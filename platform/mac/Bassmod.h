#pragma once

// The BASSMOD module-player library, rebuilt on libopenmpt. One Bassmod object is one copy of the
// library: it has its own output settings, its own loaded music and its own last error, so the
// player and the module information reader each keep an object of their own.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace openmpt {
class module;
}

namespace mac {

// Devices for BASSMOD_Init.
constexpr int BASSMOD_DEVICE_DEFAULT = -1; // the default sound output
constexpr int BASSMOD_DEVICE_DECODE = -3;  // no output: the music is only decoded
constexpr int BASSMOD_DEVICE_NOSOUND = 0;  // numbers for BASSMOD_GetDeviceDescription
constexpr int BASSMOD_DEVICE_FIRST = 1;

// Output flags for BASSMOD_Init.
constexpr uint32_t BASSMOD_DEVICE_8BITS = 0x1;
constexpr uint32_t BASSMOD_DEVICE_MONO = 0x2;

// Load and play flags for BASSMOD_MusicLoad and BASSMOD_MusicPlayEx.
constexpr uint32_t BASSMOD_MUSIC_RAMP = 0x1;          // volume ramping
constexpr uint32_t BASSMOD_MUSIC_RAMPS = 0x2;         // sensitive volume ramping (high quality)
constexpr uint32_t BASSMOD_MUSIC_FT2MOD = 0x10;       // play MODs the FastTracker way
constexpr uint32_t BASSMOD_MUSIC_PT1MOD = 0x20;       // play MODs the Amiga way
constexpr uint32_t BASSMOD_MUSIC_POSRESET = 0x100;    // stopping returns to the start
constexpr uint32_t BASSMOD_MUSIC_SURROUND = 0x200;    // accepted; the renderer has no surround mode
constexpr uint32_t BASSMOD_MUSIC_STOPATEND = 0x800;   // stop at the end instead of looping
constexpr uint32_t BASSMOD_MUSIC_CALCLEN = 0x2000;    // work out the length in bytes at load time
constexpr uint32_t BASSMOD_MUSIC_NONINTER = 0x4000;   // no interpolation
constexpr uint32_t BASSMOD_MUSIC_NOSAMPLE = 0x400000; // skip the sample data (length only)

// Codes of BASSMOD_ErrorGetCode.
constexpr int BASSMOD_OK = 0;
constexpr int BASSMOD_ERROR_MEM = 1;
constexpr int BASSMOD_ERROR_FILEOPEN = 2;
constexpr int BASSMOD_ERROR_HANDLE = 5;
constexpr int BASSMOD_ERROR_POSITION = 7;
constexpr int BASSMOD_ERROR_INIT = 8;
constexpr int BASSMOD_ERROR_ALREADY = 14;
constexpr int BASSMOD_ERROR_ILLPARAM = 20;
constexpr int BASSMOD_ERROR_DEVICE = 23;
constexpr int BASSMOD_ERROR_NOPLAY = 24;
constexpr int BASSMOD_ERROR_NOMUSIC = 28;
constexpr int BASSMOD_ERROR_NOTAVAIL = 37;
constexpr int BASSMOD_ERROR_DECODE = 38;
constexpr int BASSMOD_ERROR_FILEFORM = 41;

// Results of BASSMOD_MusicIsActive.
constexpr int BASSMOD_ACTIVE_STOPPED = 0;
constexpr int BASSMOD_ACTIVE_PLAYING = 1;
constexpr int BASSMOD_ACTIVE_PAUSED = 3;

class Bassmod {
  public:
    Bassmod();
    ~Bassmod();
    Bassmod(const Bassmod&) = delete;
    Bassmod& operator=(const Bassmod&) = delete;

    // device: BASSMOD_DEVICE_DEFAULT or BASSMOD_DEVICE_DECODE; flags: BASSMOD_DEVICE_8BITS, _MONO.
    bool BASSMOD_Init(int device, uint32_t freq, uint32_t flags);
    void BASSMOD_Free();
    bool BASSMOD_SetVolume(uint32_t volume); // 0-100
    int BASSMOD_ErrorGetCode() const;
    uint32_t BASSMOD_GetVersion() const; // low word major, high word minor
    const char* BASSMOD_GetDeviceDescription(int device) const;
    float BASSMOD_GetCPU() const;

    // mem false: file names a path, read from offset for length bytes (0: to the end).
    // mem true: file points to length bytes of module data. Returns true (1) once loaded.
    bool BASSMOD_MusicLoad(bool mem, const void* file, uint32_t offset, uint32_t length, uint32_t flags);
    void BASSMOD_MusicFree();
    const char* BASSMOD_MusicGetName() const;
    // playlen false: number of orders; true: bytes of output at the initialised format
    // (176400 per second at 44100 Hz 16-bit stereo). -1 when unknown.
    int64_t BASSMOD_MusicGetLength(bool playlen) const;
    bool BASSMOD_MusicPlay();
    bool BASSMOD_MusicPlayEx(int32_t pos, int32_t flags, bool reset);
    bool BASSMOD_MusicPause();
    bool BASSMOD_MusicStop();
    int BASSMOD_MusicIsActive() const;
    // Not of the original library: whether the music rendered a sample other than silence since
    // it was loaded (before the volume is applied: a silenced player still plays the music).
    bool BASSMOD_MusicSounded() const;
    // Not of the original library either: how much of the music the sound output took since it
    // was loaded, in 1/1024 s (it stands still while the output takes nothing).
    int64_t BASSMOD_MusicPlayedTime() const;
    int64_t BASSMOD_MusicGetPosition() const;    // order in the low, row in the high 16 bits
    bool BASSMOD_MusicSetPosition(uint32_t pos); // likewise
    bool BASSMOD_MusicSetAmplify(uint32_t amp);  // 0-100, 50 is unchanged
    bool BASSMOD_MusicSetPanSep(uint32_t pan);   // 0-100, 50 is the module's own separation
    // Decoding device only: renders up to length bytes, returns the bytes written (0 at the end
    // of the music, which then stops) or -1. Samples are in this processor's byte order.
    int32_t BASSMOD_MusicDecode(void* buffer, uint32_t length);

    // Sound output side: the audio driver of the output device pulls the next bytes here. A
    // music that is not playing gives silence.
    void renderOutput(void* buffer, uint32_t length);

  private:
    struct Music;
    void fail(int code) const { lastError = code; }
    bool succeed() const {
        lastError = BASSMOD_OK;
        return true;
    }
    void applyFlags(uint32_t flags);
    uint32_t frameBytes() const;
    uint32_t render(void* buffer, uint32_t length);

    mutable std::mutex lock;
    mutable int lastError = BASSMOD_OK;
    bool initialised = false;
    int device = 0;
    uint32_t freq = 44100;
    uint32_t outputFlags = 0;
    uint32_t volume = 100;
    double cpuPercent = 0.0;
    std::unique_ptr<Music> music;
};

} // namespace mac
