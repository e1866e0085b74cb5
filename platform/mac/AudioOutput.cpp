#include "AudioOutput.h"

#include <SDL.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace mac {

namespace {

// None until the process sets one: where a song's output is closed in the program's own process,
// it stands still while its server stalls, rather than ending with a close that waits for it.
std::atomic<int64_t> stallLimitMs{0};

// How long an open waits for the sound server; one that answers takes milliseconds.
constexpr std::chrono::seconds kOpenLimit{5};

} // namespace

int64_t AudioOutput::now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::function<void()>& AudioOutput::waitNote() {
    static std::function<void()> note;
    return note;
}

void AudioOutput::setStallLimit(std::chrono::milliseconds limit) {
    stallLimitMs = limit.count();
}

bool AudioOutput::open(const Format& format, Render renderFunction) {
    close();
    // SDL waits for a sound server that stalls (stopped) as long as it stalls, in the thread that
    // opens: the open runs in a thread of its own and is waited for a few seconds. One that does
    // not come back stays where it is; SDL is not used by this process again.
    static std::atomic<bool> openHangs{false};
    if (openHangs) {
        lastError = "the sound server did not answer";
        return false;
    }
    struct Opening {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false, abandoned = false, subsystem = false;
        SDL_AudioDeviceID device = 0;
        std::string error;
    };
    auto opening = std::make_shared<Opening>();
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.rate);
    want.format = format.eightBit ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.channels == 1 ? 1 : 2);
    want.samples = 1024; // about 23 ms at 44100 Hz
    want.callback = &AudioOutput::callback;
    want.userdata = this;
    std::thread([opening, want, initialise = !subsystem]() mutable {
        bool up = !initialise;
        if (initialise) {
            // SDL would otherwise take over SIGINT and SIGTERM and the program could not be stopped.
            SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
            up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        }
        SDL_AudioSpec have{};
        // Exactly the format asked for; opened paused, so the callback does not run before it is
        // taken.
        const SDL_AudioDeviceID device = up ? SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0) : 0;
        const std::string error = device == 0 ? SDL_GetError() : "";
        std::lock_guard guard(opening->lock);
        if (opening->abandoned) {
            if (device != 0) SDL_CloseAudioDevice(device);
            return;
        }
        opening->finished = true;
        opening->subsystem = initialise && up;
        opening->device = device;
        opening->error = error;
        opening->done.notify_all();
    }).detach();
    std::unique_lock guard(opening->lock);
    const auto until = std::chrono::steady_clock::now() + kOpenLimit;
    while (!opening->done.wait_for(guard, std::chrono::milliseconds(500), [&] {
        return opening->finished;
    }) && std::chrono::steady_clock::now() < until) {
        if (!waitNote()) continue;
        guard.unlock();
        waitNote()();
        guard.lock();
    }
    if (!opening->finished) {
        opening->abandoned = true;
        openHangs = true;
        lastError = "the sound server did not answer within " + std::to_string(kOpenLimit.count()) + " s";
        return false;
    }
    subsystem = subsystem || opening->subsystem;
    if (opening->device == 0) {
        lastError = opening->error;
        return false;
    }
    render = std::move(renderFunction);
    device = opening->device;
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
    playing = false;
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
    if (device == 0) return;
    lastRendered = now();
    playing = !paused;
    SDL_PauseAudioDevice(device, paused ? 1 : 0);
}

bool AudioOutput::stalled() const {
    const int64_t limit = stallLimitMs;
    return device != 0 && playing && limit > 0 && now() - lastRendered >= limit;
}

std::string AudioOutput::driverName() {
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "";
}

std::optional<std::string> AudioOutput::lost() const {
    if (device == 0) return std::nullopt;
    if (SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED)
        return "the sound output was lost (" + driverName() + ")";
    if (stalled())
        return "the sound output was lost (it took no sound for " + std::to_string(stallLimitMs / 1000) +
               " s)";
    return std::nullopt;
}

void AudioOutput::callback(void* self, uint8_t* stream, int length) {
    auto& output = *static_cast<AudioOutput*>(self);
    output.lastRendered = now();
    if (output.render && length > 0)
        output.render(stream, static_cast<uint32_t>(length));
    else
        std::memset(stream, 0, static_cast<size_t>(length));
}

} // namespace mac
