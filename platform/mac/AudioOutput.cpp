#include "AudioOutput.h"

#include <SDL.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace mac {

namespace {

// None until the process sets one: a song whose output is in the program's own process stands
// still while its server stalls.
std::atomic<int64_t> stallLimitMs{0};

std::string noAnswer() {
    return "the sound server did not answer within " + std::to_string(AudioOutput::openLimit.count()) + " s";
}

// SDL's audio calls that may wait for the sound server (starting and ending its audio subsystem,
// opening and closing a device) run here, one after another: no caller waits on a server that
// stalls, and SDL's audio state is never changed from two threads at once. The thread is never
// ended: the process may end while a call still waits for its server.
class SdlAudioThread {
  public:
    static void run(std::function<void()> job) {
        static SdlAudioThread* const thread = new SdlAudioThread;
        {
            std::lock_guard guard(thread->lock);
            thread->jobs.push_back(std::move(job));
        }
        thread->wake.notify_one();
    }

  private:
    SdlAudioThread() {
        std::thread([this] {
            for (;;) {
                std::function<void()> job;
                {
                    std::unique_lock guard(lock);
                    wake.wait(guard, [this] { return !jobs.empty(); });
                    job = std::move(jobs.front());
                    jobs.pop_front();
                }
                job();
            }
        }).detach();
    }

    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
};

} // namespace

// One open of a device, shared by the output, SDL's audio thread (the callback's user data) and
// the thread that opens and closes it.
struct AudioOutput::Device {
    enum class State { Opening, Open, Failed, Closed };

    std::mutex lock; // all below but render
    std::condition_variable settled;
    State state = State::Opening;
    SDL_AudioDeviceID id = 0;
    bool subsystem = false; // its open started SDL's audio subsystem, and its close ends it
    bool playWhenOpen = false;
    int64_t openStarted = 0;
    std::string error;
    // Whether the device was unpaused, and when it last asked for sound (or was unpaused).
    std::atomic<bool> playing{false};
    std::atomic<int64_t> lastRendered{0};
    // It took no sound for the stall limit while playing: its song ended there, and it renders
    // nothing of it again, whatever its server does after.
    std::atomic<bool> stallEnded{false};
    // Held while the callback renders: a close takes render away under it.
    std::mutex renderLock;
    Render render;
};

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
    return openDevice(format, std::move(renderFunction), openLimit, false);
}

bool AudioOutput::start(const Format& format, Render renderFunction, std::string& failure,
                        std::chrono::milliseconds wait) {
    if (openDevice(format, std::move(renderFunction), wait, true)) return true;
    failure = "can't open the sound output: " + lastError;
    return false;
}

bool AudioOutput::openDevice(const Format& format, Render renderFunction, std::chrono::milliseconds wait,
                             bool play) {
    close();
    auto opening = std::make_shared<Device>();
    opening->render = std::move(renderFunction);
    opening->playWhenOpen = play;
    opening->openStarted = now();
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.rate);
    want.format = format.eightBit ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.channels == 1 ? 1 : 2);
    want.samples = 1024; // about 23 ms at 44100 Hz
    want.callback = &AudioOutput::callback;
    want.userdata = opening.get();
    // SDL waits for a sound server that stalls (stopped) as long as it stalls, in the thread that
    // opens.
    SdlAudioThread::run([opening, want]() mutable {
        {
            std::lock_guard guard(opening->lock);
            if (opening->state == Device::State::Closed) return; // given up before its turn came
        }
        // SDL would otherwise take over SIGINT and SIGTERM and the program could not be stopped.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        const bool up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        SDL_AudioSpec have{};
        // Exactly the format asked for; opened paused, so the callback does not run before it is
        // taken.
        const SDL_AudioDeviceID id = up ? SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0) : 0;
        const std::string error = id == 0 ? SDL_GetError() : "";
        std::unique_lock guard(opening->lock);
        if (id == 0 || opening->state == Device::State::Closed) {
            // Not open, or given up meanwhile: nothing of it stays.
            if (opening->state != Device::State::Closed) {
                opening->state = Device::State::Failed;
                opening->error = error;
                opening->settled.notify_all();
            }
            guard.unlock();
            if (id != 0) SDL_CloseAudioDevice(id);
            if (up) SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return;
        }
        opening->state = Device::State::Open;
        opening->id = id;
        opening->subsystem = up;
        if (opening->playWhenOpen) {
            opening->lastRendered = now();
            opening->playing = true;
            SDL_PauseAudioDevice(id, 0);
        }
        opening->settled.notify_all();
    });
    device = opening;
    std::unique_lock guard(opening->lock);
    const auto until =
        std::chrono::steady_clock::now() + std::min<std::chrono::milliseconds>(wait, openLimit);
    while (!opening->settled.wait_until(
               guard, std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(500)),
               [&] { return opening->state != Device::State::Opening; }) &&
           std::chrono::steady_clock::now() < until) {
        if (!waitNote()) continue;
        guard.unlock();
        waitNote()();
        guard.lock();
    }
    if (opening->state == Device::State::Open) return true;
    if (opening->state == Device::State::Opening && wait < openLimit) return true; // it plays once open
    lastError = opening->state == Device::State::Failed ? opening->error : noAnswer();
    guard.unlock();
    close();
    return false;
}

void AudioOutput::close() {
    if (!device) return;
    const std::shared_ptr<Device> closing = std::move(device);
    device = nullptr;
    closing->playing = false;
    {
        // A render under way ends first, and none starts after it: what render uses may go.
        std::lock_guard guard(closing->renderLock);
        closing->render = nullptr;
    }
    std::lock_guard guard(closing->lock);
    const Device::State was = closing->state;
    closing->state = Device::State::Closed;
    // One still opening is closed by its open when that returns; a failed one holds nothing.
    if (was != Device::State::Open) return;
    SdlAudioThread::run([closing] {
        SDL_CloseAudioDevice(closing->id); // waits for the callback to return
        if (closing->subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    });
}

bool AudioOutput::isOpen() const {
    if (!device) return false;
    std::lock_guard guard(device->lock);
    return device->state == Device::State::Open || device->state == Device::State::Opening;
}

void AudioOutput::pause(bool paused) {
    if (!device) return;
    std::lock_guard guard(device->lock);
    device->playWhenOpen = !paused;
    if (device->state != Device::State::Open) return;
    device->lastRendered = now();
    device->playing = !paused;
    SDL_PauseAudioDevice(device->id, paused ? 1 : 0);
}

bool AudioOutput::stalled() const {
    if (!device) return false;
    const int64_t limit = stallLimitMs;
    std::lock_guard guard(device->lock);
    return device->state == Device::State::Open && device->playing && limit > 0 &&
           now() - device->lastRendered >= limit;
}

std::string AudioOutput::driverName() {
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "";
}

std::optional<std::string> AudioOutput::lost() const {
    if (!device) return std::nullopt;
    SDL_AudioDeviceID id = 0;
    {
        std::lock_guard guard(device->lock);
        switch (device->state) {
        case Device::State::Opening:
            if (now() - device->openStarted < std::chrono::milliseconds(openLimit).count())
                return std::nullopt;
            return "can't open the sound output: " + noAnswer();
        case Device::State::Failed:
            return "can't open the sound output: " + device->error;
        case Device::State::Closed:
            return std::nullopt;
        case Device::State::Open:
            id = device->id;
            break;
        }
    }
    if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_STOPPED)
        return "the sound output was lost (" + driverName() + ")";
    if (stalled()) device->stallEnded = true;
    if (device->stallEnded)
        return "the sound output was lost (it took no sound for " + std::to_string(stallLimitMs / 1000) +
               " s)";
    return std::nullopt;
}

void AudioOutput::callback(void* opened, uint8_t* stream, int length) {
    auto& device = *static_cast<Device*>(opened);
    const int64_t at = now(), limit = stallLimitMs;
    // Back after the stall limit, before anyone asked: the song ended all the same.
    if (device.playing && limit > 0 && at - device.lastRendered >= limit) device.stallEnded = true;
    device.lastRendered = at;
    std::lock_guard guard(device.renderLock);
    if (device.render && length > 0 && !device.stallEnded)
        device.render(stream, static_cast<uint32_t>(length));
    else
        std::memset(stream, 0, static_cast<size_t>(length));
}

} // namespace mac
