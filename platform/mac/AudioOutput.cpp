#include "AudioOutput.h"

#include <SDL.h>

#include <cstring>

namespace mac {

bool AudioOutput::open(const Format& format, Render renderFunction) {
    close();
    if (!subsystem) {
        // SDL would otherwise take over SIGINT and SIGTERM and the program could not be stopped.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            lastError = SDL_GetError();
            return false;
        }
        subsystem = true;
    }
    render = std::move(renderFunction);
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.rate);
    want.format = format.eightBit ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.channels == 1 ? 1 : 2);
    want.samples = 1024; // about 23 ms at 44100 Hz
    want.callback = &AudioOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0); // exactly the format asked for
    if (device == 0) {
        lastError = SDL_GetError();
        render = nullptr;
        return false;
    }
    return true;
}

bool AudioOutput::start(const Format& format, Render renderFunction, std::string& failure) {
    if (!open(format, std::move(renderFunction))) {
        failure = "can't open the sound output: " + lastError;
        return false;
    }
    pause(false);
    return true;
}

void AudioOutput::close() {
    if (device != 0) {
        SDL_CloseAudioDevice(device); // waits for the callback to return
        device = 0;
    }
    render = nullptr;
    if (subsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem = false;
    }
}

void AudioOutput::pause(bool paused) {
    if (device != 0) SDL_PauseAudioDevice(device, paused ? 1 : 0);
}

std::string AudioOutput::driverName() {
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "";
}

std::optional<std::string> AudioOutput::lost() const {
    if (device == 0 || SDL_GetAudioDeviceStatus(device) != SDL_AUDIO_STOPPED) return std::nullopt;
    return "the sound output was lost (" + driverName() + ")";
}

void AudioOutput::callback(void* self, uint8_t* stream, int length) {
    auto& output = *static_cast<AudioOutput*>(self);
    if (output.render && length > 0)
        output.render(stream, static_cast<uint32_t>(length));
    else
        std::memset(stream, 0, static_cast<size_t>(length));
}

} // namespace mac
