#pragma once

// Sound output for the players that hand us PCM: an SDL audio device whose thread pulls the next
// bytes from a render function. SDL picks PipeWire, PulseAudio or ALSA; SDL_AUDIODRIVER=dummy (or
// disk) runs it paced without a sound card.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace mac {

class AudioOutput {
  public:
    // Fills the whole buffer; runs on the output thread.
    using Render = std::function<void(void* buffer, uint32_t bytes)>;

    struct Format {
        uint32_t rate = 44100;
        int channels = 2;      // 1 or 2
        bool eightBit = false; // unsigned 8-bit, else signed 16-bit in this processor's order
    };

    AudioOutput() = default;
    ~AudioOutput() { close(); }
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens the default device, paused; false with error() telling why.
    bool open(const Format& format, Render render);
    // Opens and starts playing at once; false with the reason in failure.
    bool start(const Format& format, Render render, std::string& failure);
    void close();
    bool isOpen() const { return device != 0; }
    void pause(bool paused);
    // The name of the audio driver SDL uses, empty when none is up.
    static std::string driverName();
    // Why the open device went away (its sound server ended, it was unplugged): SDL then calls
    // render on at its pace into nothing. Or that, playing, it took no sound for the stall limit
    // (its server stalls and does not come back). Nothing while it plays, while its server only
    // stalls, and when none is open.
    std::optional<std::string> lost() const;
    // Whether it plays and took no sound for the stall limit. Closing it then waits for SDL's
    // thread, which waits for the server as long as that stalls.
    bool stalled() const;
    // How long a playing device may take no sound before lost() says so, for every output of the
    // process; none (zero) unless set.
    static void setStallLimit(std::chrono::milliseconds limit);
    // Called about twice a second while an open waits for the sound server, on the thread that
    // opens: a process can tell meanwhile that it waits on its sound output, not hangs.
    static void setOpenWaitNote(std::function<void()> note) { waitNote() = std::move(note); }
    const std::string& error() const { return lastError; }

  private:
    static void callback(void* self, uint8_t* stream, int length);

    static int64_t now();
    static std::function<void()>& waitNote();

    uint32_t device = 0;
    // Whether the device was unpaused, and when it last asked for sound (or was unpaused).
    std::atomic<bool> playing{false};
    std::atomic<int64_t> lastRendered{0};
    bool subsystem = false;
    Render render;
    std::string lastError;
};

} // namespace mac
