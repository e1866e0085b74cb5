#include "winplayer/engine/AlsaOutput.h"

#include "platform/win/SharedField.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

std::mutex LibraryErrorLock;
std::string LibraryError;

// ALSA's own error lines ("ALSA lib pcm.c:...") would go to the console at every start without
// a sound card: the user hears of the failure through the output's fallback question instead.
// The last line is kept for a closer look.
__attribute__((format(printf, 5, 6))) void KeepLibraryError(const char*, int, const char* function, int error,
                                                            const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::string line = std::string(function != nullptr ? function : "") + ": " + text;
    if (error != 0) line += std::string(" (") + snd_strerror(error) + ")";
    const std::lock_guard lock(LibraryErrorLock);
    LibraryError = std::move(line);
}

constexpr int MaxFailures = 3;
constexpr int ResumeAttempts = 10;
constexpr int WaitLimitMs = 100;

bool Configure(snd_pcm_t* pcm, snd_pcm_uframes_t period, snd_pcm_uframes_t ring) {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    unsigned int rate = audio_format::FramesPerSecond;
    if (snd_pcm_hw_params_any(pcm, hw) < 0 ||
        snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, hw, audio_format::Channels) < 0 ||
        snd_pcm_hw_params_set_rate_resample(pcm, hw, 1) < 0 ||
        snd_pcm_hw_params_set_rate(pcm, hw, rate, 0) < 0)
        return false;
    snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr);
    snd_pcm_uframes_t size = ring;
    snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &size);
    if (snd_pcm_hw_params(pcm, hw) < 0) return false;

    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    // Playing starts once the ring has been queued.
    return snd_pcm_sw_params_current(pcm, sw) >= 0 &&
           snd_pcm_sw_params_set_start_threshold(pcm, sw, std::min(size, ring)) >= 0 &&
           snd_pcm_sw_params_set_avail_min(pcm, sw, period) >= 0 && snd_pcm_sw_params(pcm, sw) >= 0;
}

} // namespace

void AlsaOutput::KeepLibraryErrors() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(KeepLibraryError); });
}

std::string AlsaOutput::LastLibraryError() {
    const std::lock_guard lock(LibraryErrorLock);
    return LibraryError;
}

uint32_t AlsaOutput::BufferBytes(int32_t ringMs, int32_t count) {
    if (ringMs <= 0 || count <= 0) return 0;
    const uint32_t ringFrames = uint32_t(ringMs) * audio_format::FramesPerSecond / 1000;
    return ringFrames / uint32_t(count) * audio_format::BytesPerFrame;
}

bool AlsaOutput::Open(const std::string& device, int32_t ringMs, int32_t count) {
    Close();
    KeepLibraryErrors();
    Frames = BufferBytes(ringMs, count) / audio_format::BytesPerFrame;
    if (Frames == 0) return false;
    if (snd_pcm_open(&Pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        Pcm = nullptr;
        return false;
    }
    if (!Configure(Pcm, Frames, snd_pcm_uframes_t(Frames) * uint32_t(count))) {
        snd_pcm_close(Pcm);
        Pcm = nullptr;
        return false;
    }
    Buffers.assign(size_t(count), std::vector<int16_t>(Frames * audio_format::Channels, 0));
    Index = 0;
    PendingFrames = 0;
    FramesWritten = 0;
    Failures = 0;
    StoreShared(Failed, 0);
    Started = std::chrono::steady_clock::now();
    Refill(); // the whole ring, silence while nothing plays
    StoreShared(RunFlag, 1);
    StoreShared(Running, 1);
    Worker = std::thread([this] { Run(); });
    return true;
}

void AlsaOutput::Close() {
    if (Worker.joinable()) {
        StoreShared(RunFlag, 0);
        EndAudioThread(Worker, Running);
    }
    if (Pcm == nullptr) return;
    snd_pcm_drop(Pcm);
    snd_pcm_close(Pcm);
    Pcm = nullptr;
    Buffers.clear();
}

bool AlsaOutput::Lost() const {
    return LoadShared(Failed) != 0;
}

void AlsaOutput::Run() {
    NameAudioThread();
    while (LoadShared(RunFlag) != 0) {
        const int ready = snd_pcm_wait(Pcm, WaitLimitMs);
        if (ready < 0 && !Recover(ready)) break;
        if (!Refill()) break;
        const double early = Lead() + Frames;
        if (early > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(early / audio_format::FramesPerSecond));
    }
    Renderer.ReportIdle();
    StoreShared(Running, 0);
}

// Frames queued beyond one ring ahead of the clock. A sink that takes everything at once (the null
// device, a file) is held to about the pace of a sound card this way; a card paces itself and
// stays below, even when its clock runs up to 1 % fast.
double AlsaOutput::Lead() const {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
    return double(FramesWritten) - seconds * 1.01 * audio_format::FramesPerSecond -
           double(Frames) * Buffers.size();
}

// Hands the device every buffer it has room for, at most one ring per call.
bool AlsaOutput::Refill() {
    int recoveries = 0;
    for (size_t handled = 0; handled < Buffers.size();) {
        const snd_pcm_sframes_t avail = snd_pcm_avail_update(Pcm);
        if (avail < 0) {
            if (!Recover(avail) || ++recoveries > MaxFailures) return Lose();
            continue;
        }
        if (PendingFrames == 0) {
            if (snd_pcm_uframes_t(avail) < Frames || Lead() + Frames > 0) return true;
            Renderer.Render(Buffers[Index].data(), Frames * audio_format::BytesPerFrame);
            PendingFrames = Frames;
        }
        const int16_t* from = Buffers[Index].data() + (Frames - PendingFrames) * audio_format::Channels;
        const snd_pcm_sframes_t written = snd_pcm_writei(Pcm, from, PendingFrames);
        if (written == -EAGAIN) return true;
        if (written < 0) {
            if (!Recover(written) || ++recoveries > MaxFailures) return Lose();
            continue;
        }
        Failures = 0;
        PendingFrames -= uint32_t(written);
        FramesWritten += uint64_t(written);
        if (PendingFrames == 0) {
            Index = (Index + 1) % Buffers.size();
            ++handled;
        }
    }
    return true;
}

// Underruns and suspends are recovered; a device that keeps failing counts as lost.
bool AlsaOutput::Recover(long error) {
    if (error == -EAGAIN) return true;
    int result = int(error);
    if (error == -ESTRPIPE) {
        for (int attempt = 0; attempt < ResumeAttempts && (result = snd_pcm_resume(Pcm)) == -EAGAIN;
             ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (result < 0) result = snd_pcm_prepare(Pcm);
    } else {
        result = snd_pcm_recover(Pcm, int(error), 1);
    }
    if (result == 0) return true;
    if (++Failures < MaxFailures) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    }
    return Lose();
}

bool AlsaOutput::Lose() {
    StoreShared(Failed, 1);
    return false;
}
