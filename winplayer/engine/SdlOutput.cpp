#include "winplayer/engine/SdlOutput.h"

#include "platform/win/SharedField.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr int LostDeviceRetries = 3;

} // namespace

bool SdlOutput::OpenDevice() {
    SDL_AudioSpec wanted{};
    wanted.freq = int(audio_format::FramesPerSecond);
    wanted.format = AUDIO_S16LSB;
    wanted.channels = uint8_t(audio_format::Channels);
    wanted.samples = 512; // the device takes about one poll period at a time
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the device takes.
    Device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    return Device != 0;
}

void SdlOutput::CloseDevice() {
    if (Device != 0) SDL_CloseAudioDevice(Device);
    Device = 0;
}

bool SdlOutput::Open(uint32_t bufferBytes) {
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    Initialised = true;
    if (!OpenDevice()) {
        Close();
        return false;
    }
    BufferBytes = std::max(bufferBytes / BlockBytes, 1u) * BlockBytes;
    Buffer.assign(BufferBytes / 2, 0);
    StoreShared(StopRequest, 0);
    StoreShared(Failed, 0);
    Reopens = 0;
    // The first poll finds the queue empty: with a tune playing it fills the whole buffer before the
    // device starts, with nothing playing it queues nothing.
    LastFill = 0;
    Poll();
    FirstFill = LastFill;
    SDL_PauseAudioDevice(Device, 0);
    StoreShared(Running, 1);
    Worker = std::thread([this] { Run(); });
    return true;
}

void SdlOutput::Close() {
    if (Worker.joinable()) {
        StoreShared(StopRequest, 1);
        EndAudioThread(Worker, Running);
    }
    if (!Initialised) return;
    CloseDevice();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    Initialised = false;
    Buffer.clear();
    BufferBytes = 0;
    StoreShared(StopRequest, 0);
}

bool SdlOutput::Lost() const {
    return LoadShared(Failed) != 0;
}

void SdlOutput::Run() {
    NameAudioThread();
    while (Poll() && LoadShared(StopRequest) == 0) std::this_thread::sleep_for(PollPeriod);
    Renderer.ReportIdle();
    StoreShared(Running, 0);
}

bool SdlOutput::Poll() {
    if (SDL_GetAudioDeviceStatus(Device) == SDL_AUDIO_STOPPED) {
        if (!Reopen()) return false;
    } else if (Reopens > 0 && std::chrono::steady_clock::now() - LastReopen > std::chrono::seconds(1)) {
        Reopens = 0;
    }
    // Silence is not queued: the device plays it by itself when its queue runs dry, and the first
    // block of a tune then sounds at once instead of after a whole buffer of zeros.
    if (!Renderer.Audible()) {
        Renderer.ReportIdle();
        return true;
    }
    const uint32_t queued = SDL_GetQueuedAudioSize(Device);
    const uint32_t amount = queued < BufferBytes ? (BufferBytes - queued) / BlockBytes * BlockBytes : 0;
    if (amount == 0) return true;
    for (uint32_t done = 0; done < amount; done += BlockBytes)
        Renderer.Render(Buffer.data() + done / 2, BlockBytes);
    LastFill = amount;
    return SDL_QueueAudio(Device, Buffer.data(), amount) == 0 || Reopen();
}

// A lost device (unplugged, the sound server gone) is opened again a few times; then the output
// counts as failed and the player offers the other path.
bool SdlOutput::Reopen() {
    LastReopen = std::chrono::steady_clock::now();
    while (Reopens < LostDeviceRetries) {
        ++Reopens;
        CloseDevice();
        std::this_thread::sleep_for(PollPeriod);
        if (OpenDevice()) {
            SDL_PauseAudioDevice(Device, 0);
            if (SDL_GetAudioDeviceStatus(Device) != SDL_AUDIO_STOPPED) return true;
        }
    }
    StoreShared(Failed, 1);
    return false;
}
