#pragma once

// libmikmod's sound output. Its Linux drivers do not call back, so a pump thread runs
// MikMod_Update every 10 ms while a module plays. libmikmod keeps one global player: every call
// into it goes through locked() so that the pump and the caller never overlap.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tarnolux {

// How long a sound output may take no sound while a song plays (not paused) before it is taken
// as gone: far longer than a server's hiccup or a stop of it by hand.
constexpr std::chrono::milliseconds kDefaultStallLimit{60000};

enum class MikModDriver {
    System,  // PulseAudio, else ALSA; without either, no output opens
    NoSound, // libmikmod's no-sound driver, not pumped: the player moves only as far as decode() takes it
};

class MikModOutput {
  public:
    explicit MikModOutput(MikModDriver driver) : driver(driver) {}
    ~MikModOutput() { stopPump(); }
    MikModOutput(const MikModOutput&) = delete;
    MikModOutput& operator=(const MikModOutput&) = delete;

    bool silent() const { return driver == MikModDriver::NoSound; }
    // Registers the drivers and every loader once per process.
    static void registerDrivers();
    // MikMod_Init on the driver chosen (the system's: the first that starts); 0 on success.
    int init();

    // Runs MikMod_Update every 10 ms until stopPump(); not with the no-sound driver.
    void startPump();
    void stopPump();
    bool pumping() const { return pump.joinable(); }

    template <class F>
    auto locked(F&& f) {
        std::lock_guard guard(lock);
        return f();
    }

    // Why the sound output went away while the player was initialised (the server ended, its
    // connection broke: the text is PulseAudio's; "it took no sound for 60 s"): the module stands
    // still from then on. Nothing while all is well, and while the server only stalls.
    std::optional<std::string> lost();
    static void setStallLimit(std::chrono::milliseconds limit);
    // Whether the song mixed since it started held a sample other than silence; nothing where the
    // mixing is not ours to see (libmikmod's ALSA driver, the no-sound driver).
    std::optional<bool> heard();

    // With the no-sound driver: mixes the next frames of the playing module into samples
    // (16-bit stereo at the mixing rate), as a sound card would pull them.
    void decode(int16_t* samples, size_t frames);

  private:
    MikModDriver driver;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    std::thread pump;
};

} // namespace tarnolux
