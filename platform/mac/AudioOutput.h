#pragma once

// Sound output for the players that hand us PCM: an SDL audio device whose thread pulls the next
// bytes from a render function. SDL picks PipeWire, PulseAudio or ALSA; SDL_AUDIODRIVER=dummy (or
// disk) runs it paced without a sound card.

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
    // render on at its pace into nothing. Nothing while it plays, and when none is open.
    std::optional<std::string> lost() const;
    const std::string& error() const { return lastError; }

  private:
    static void callback(void* self, uint8_t* stream, int length);

    uint32_t device = 0;
    bool subsystem = false;
    Render render;
    std::string lastError;
};

} // namespace mac
