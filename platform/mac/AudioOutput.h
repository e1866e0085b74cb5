#pragma once

// Sound output for the players that hand us PCM: an SDL audio device whose thread pulls the next
// bytes from a render function. SDL picks PipeWire, PulseAudio or ALSA; SDL_AUDIODRIVER=dummy (or
// disk) runs it paced without a sound card.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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

    // How long an open waits for the sound server; one that answers takes milliseconds.
    static constexpr std::chrono::seconds openLimit{5};

    AudioOutput() = default;
    ~AudioOutput() { close(); }
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens the default device, paused; false with error() telling why.
    bool open(const Format& format, Render render);
    // Opens and starts playing; false with the reason in failure. The caller waits at most `wait`
    // (the open limit unless less is asked): an output still opening then goes on opening by
    // itself, plays once it is open, and lost() says so if it does not open within the limit.
    bool start(const Format& format, Render render, std::string& failure,
               std::chrono::milliseconds wait = openLimit);
    // Returns at once, whatever the sound server does: render is not called after this, and SDL's
    // device is closed on a thread of SDL's own, which waits there as long as the server stalls.
    void close();
    // Open, or still opening after a start that did not wait for it.
    bool isOpen() const;
    void pause(bool paused);
    // The name of the audio driver SDL uses, empty when none is up.
    static std::string driverName();
    // Why the open device went away (its sound server ended, it was unplugged): SDL then calls
    // render on at its pace into nothing. Or that, playing, it took no sound for the stall limit
    // (its server stalls and does not come back): that stays so, and the device plays nothing
    // of the song again, also once its server is back; or why one that was started without waiting
    // for it did not open. Nothing while it plays, opens, or its server only stalls, and when none
    // is open.
    std::optional<std::string> lost() const;
    // Whether it plays and took no sound for the stall limit.
    bool stalled() const;
    // How long a playing device may take no sound before lost() says so, for every output of the
    // process; none (zero) unless set.
    static void setStallLimit(std::chrono::milliseconds limit);
    // Called about twice a second while an open waits for the sound server, on the thread that
    // opens: a process can tell meanwhile that it waits on its sound output, not hangs.
    static void setOpenWaitNote(std::function<void()> note) { waitNote() = std::move(note); }
    const std::string& error() const { return lastError; }

  private:
    struct Device;
    bool openDevice(const Format& format, Render render, std::chrono::milliseconds wait, bool play);
    static void callback(void* device, uint8_t* stream, int length);

    static int64_t now();
    static std::function<void()>& waitNote();

    // Shared with SDL's threads: it stays as long as one of them may use it.
    std::shared_ptr<Device> device;
    std::string lastError;
};

} // namespace mac
