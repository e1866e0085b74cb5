#include "MikModOutput.h"

#include <mikmod.h>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

namespace tarnolux {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPumpPeriod = std::chrono::milliseconds(10);

// How long the driver's start waits for a server that neither answers nor refuses.
constexpr auto kOpenLook = std::chrono::milliseconds(250);

// Driver numbers (md_device) in the order registerDrivers() registers them.
constexpr uint16_t kNoSoundDevice = 1;
constexpr uint16_t kPulseAudioDevice = 2;
constexpr uint16_t kAlsaDevice = 3;

// libmikmod's ALSA driver aborts the process when the default device cannot be opened: it is
// offered only where the kernel lists a playback device.
bool alsaHasPlayback() {
    std::ifstream pcm("/proc/asound/pcm");
    for (std::string line; std::getline(pcm, line);)
        if (line.find("playback") != std::string::npos) return true;
    return false;
}

bool& alsaRegistered() {
    static bool registered = false;
    return registered;
}

// Our PulseAudio driver. libmikmod's own one stops writing without a word when the server goes
// away and mixes on as fast as it is called: the song would run through in silence and count as
// played. This one stops mixing and keeps the reason, for lost() to tell.
// It never waits on the server: the pump mixes only as much as the stream takes now, so a server
// that stalls (stopped, swapped out) holds the song where it is, never the lock the player's
// answers take, and the song goes on when the server does. A server that takes nothing for the
// stall limit while the song plays is taken as gone.
namespace pulse {

pa_threaded_mainloop* loop = nullptr;
pa_context* context = nullptr;
pa_stream* stream = nullptr;
std::vector<SBYTE> block;
std::string failure;         // why the output went away, empty while all is well
bool heard = false;          // a block since the song started held a sample other than silence
Clock::time_point lastTaken; // when the stream last took sound, or the song started or was paused
std::atomic<int64_t> stallLimit{kDefaultStallLimit.count()}; // in ms

pa_sample_spec specOfMode() {
    pa_sample_spec spec{};
    spec.format = (md_mode & DMODE_FLOAT)    ? PA_SAMPLE_FLOAT32NE
                  : (md_mode & DMODE_16BITS) ? PA_SAMPLE_S16NE
                                             : PA_SAMPLE_U8;
    spec.rate = md_mixfreq;
    spec.channels = (md_mode & DMODE_STEREO) ? 2 : 1;
    return spec;
}

void disconnect() {
    if (!loop) return;
    pa_threaded_mainloop_lock(loop);
    if (stream) {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
    pa_threaded_mainloop_unlock(loop);
    // Its thread only polls: it stops whatever the server does.
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
}

// The stream, once the server's connection is up; with the mainloop locked. Its buffer holds a
// fifth of a second: enough for a pump that comes back late, little for a pause or a new volume
// to wait behind.
bool makeStream() {
    const pa_sample_spec spec = specOfMode();
    stream = pa_stream_new(context, "music", &spec, nullptr);
    if (!stream) return false;
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(pa_usec_to_bytes(200000, &spec));
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(-1);
    return pa_stream_connect_playback(stream, nullptr, &attributes, PA_STREAM_ADJUST_LATENCY, nullptr,
                                      nullptr) == 0;
}

// Why the connection or the stream failed, with the mainloop locked; empty while they stand or
// are still coming up.
std::string failed() {
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
        return pa_strerror(pa_context_errno(context));
    if (stream) {
        const pa_stream_state_t streamState = pa_stream_get_state(stream);
        if (streamState == PA_STREAM_FAILED || streamState == PA_STREAM_TERMINATED)
            return pa_strerror(pa_context_errno(context));
    }
    return {};
}

// Makes the stream once the connection is up; with the mainloop locked. Whether the stream
// takes sound.
bool streamReady() {
    if (!stream && pa_context_get_state(context) == PA_CONTEXT_READY && !makeStream()) {
        failure = pa_strerror(pa_context_errno(context));
        return false;
    }
    return stream && pa_stream_get_state(stream) == PA_STREAM_READY;
}

BOOL isPresent() {
    // The server is asked when the driver starts: a stalled one must not hold that here.
    return 1;
}

int openStream() {
    failure.clear();
    heard = false;
    lastTaken = Clock::now();
    loop = pa_threaded_mainloop_new();
    if (!loop) {
        MikMod_errno = MMERR_OPENING_AUDIO;
        return 1;
    }
    pa_threaded_mainloop_lock(loop);
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "tarnolux");
    const bool connecting =
        context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) == 0;
    pa_threaded_mainloop_unlock(loop);
    if (!connecting || pa_threaded_mainloop_start(loop) < 0) {
        disconnect();
        MikMod_errno = MMERR_DETECTING_DEVICE;
        return 1;
    }
    // A server that is not there says so at once; one that answers opens the stream within
    // milliseconds. One that answers nothing (stopped) is waited for no longer than the look:
    // the song then waits for it as for a server that stalls while it plays.
    const auto until = Clock::now() + kOpenLook;
    for (;;) {
        pa_threaded_mainloop_lock(loop);
        const std::string why = failed();
        const bool ready = why.empty() && streamReady();
        const bool refused = !why.empty() || !failure.empty();
        pa_threaded_mainloop_unlock(loop);
        if (refused) {
            const bool noServer = !stream;
            disconnect();
            MikMod_errno = noServer ? MMERR_DETECTING_DEVICE : MMERR_OPENING_AUDIO;
            return 1;
        }
        if (ready || Clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // About 25 ms a block: the pump comes back well before the server runs dry.
    const pa_sample_spec spec = specOfMode();
    const size_t frames = std::max<size_t>(256, spec.rate / 40);
    block.assign(frames * pa_frame_size(&spec), 0);
    md_mode |= DMODE_SOFT_MUSIC;
    return VC_Init();
}

void closeStream() {
    disconnect();
    failure.clear();
    block.clear();
    VC_Exit();
}

int reopenStream() {
    closeStream();
    return openStream();
}

void update() {
    if (!loop || !failure.empty()) return; // lost: the song stands still until it is ended
    const Clock::time_point now = Clock::now();
    const pa_sample_spec spec = specOfMode();
    const size_t frame = pa_frame_size(&spec);
    pa_threaded_mainloop_lock(loop);
    failure = failed();
    size_t writable = failure.empty() && streamReady() ? pa_stream_writable_size(stream) : 0;
    if (writable == size_t(-1)) writable = 0;
    // Mixes as much as the stream takes now, a few blocks at most: what is not taken is not mixed.
    for (int blocks = 0; failure.empty() && writable >= frame && blocks < 8; ++blocks) {
        const ULONG wanted = ULONG(std::min(block.size(), writable / frame * frame));
        const ULONG bytes = std::min(VC_WriteBytes(block.data(), wanted), wanted);
        if (!heard) {
            // Unsigned 8-bit silence is 0x80; a volume of 0 silences the song without telling of it.
            const SBYTE silence = (md_mode & (DMODE_16BITS | DMODE_FLOAT)) ? 0 : SBYTE(0x80);
            heard = md_volume == 0 || std::any_of(block.begin(), block.begin() + bytes,
                                                  [&](SBYTE byte) { return byte != silence; });
        }
        if (bytes == 0) break;
        if (pa_stream_write(stream, block.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            failure = pa_strerror(pa_context_errno(context));
        writable -= bytes;
        lastTaken = now;
    }
    pa_threaded_mainloop_unlock(loop);
    const std::chrono::milliseconds limit(stallLimit);
    if (failure.empty() && now - lastTaken >= limit)
        failure = "it took no sound for " + std::to_string(limit.count() / 1000) + " s";
}

// Called by the pump instead of update() while the song is paused: the song waits for nothing, so
// its wait for the server starts when it plays on.
void pause() {
    lastTaken = Clock::now();
}

void playStop() {
    VC_PlayStop();
    if (!loop) return;
    // Drops what waits in the server, without waiting for its answer.
    pa_threaded_mainloop_lock(loop);
    if (failed().empty() && stream && pa_stream_get_state(stream) == PA_STREAM_READY)
        if (pa_operation* flushing = pa_stream_flush(stream, nullptr, nullptr)) pa_operation_unref(flushing);
    pa_threaded_mainloop_unlock(loop);
}

int playStart() {
    heard = false;
    lastTaken = Clock::now();
    return loop ? VC_PlayStart() : 1;
}

void commandLine(const CHAR*) {}

MDRIVER driver = {
    .next = nullptr,
    .Name = "PulseAudio",
    .Version = "PulseAudio output",
    .HardVoiceLimit = 0,
    .SoftVoiceLimit = 255,
    .Alias = "pulseaudio",
    .CmdLineHelp = "",
    .CommandLine = commandLine,
    .IsPresent = isPresent,
    .SampleLoad = VC_SampleLoad,
    .SampleUnload = VC_SampleUnload,
    .FreeSampleSpace = VC_SampleSpace,
    .RealSampleLength = VC_SampleLength,
    .Init = openStream,
    .Exit = closeStream,
    .Reset = reopenStream,
    .SetNumVoices = VC_SetNumVoices,
    .PlayStart = playStart,
    .PlayStop = playStop,
    .Update = update,
    .Pause = pause,
    .VoiceSetVolume = VC_VoiceSetVolume,
    .VoiceGetVolume = VC_VoiceGetVolume,
    .VoiceSetFrequency = VC_VoiceSetFrequency,
    .VoiceGetFrequency = VC_VoiceGetFrequency,
    .VoiceSetPanning = VC_VoiceSetPanning,
    .VoiceGetPanning = VC_VoiceGetPanning,
    .VoicePlay = VC_VoicePlay,
    .VoiceStop = VC_VoiceStop,
    .VoiceStopped = VC_VoiceStopped,
    .VoiceGetPosition = VC_VoiceGetPosition,
    .VoiceRealVolume = VC_VoiceRealVolume,
};

} // namespace pulse

} // namespace

void MikModOutput::registerDrivers() {
    static std::once_flag once;
    std::call_once(once, [] {
        MikMod_RegisterDriver(&drv_nos);
        MikMod_RegisterDriver(&pulse::driver);
        if (alsaHasPlayback()) {
            MikMod_RegisterDriver(&drv_alsa);
            alsaRegistered() = true;
        }
        MikMod_RegisterAllLoaders();
    });
}

int MikModOutput::init() {
    std::lock_guard guard(lock);
    if (driver == MikModDriver::NoSound) {
        md_device = kNoSoundDevice;
        return MikMod_Init("");
    }
    // PulseAudio, then ALSA: the first that starts. Never the no-sound driver: it would run
    // through a song as fast as the pump calls it, silently, and the song would count as played.
    MikMod_errno = MMERR_DETECTING_DEVICE;
    for (uint16_t device : {kPulseAudioDevice, kAlsaDevice}) {
        if (device == kAlsaDevice && !alsaRegistered()) continue;
        md_device = device;
        if (MikMod_Init("") == 0) return 0;
    }
    return 1;
}

void MikModOutput::startPump() {
    if (pump.joinable() || driver == MikModDriver::NoSound) return;
    stopping = false;
    pump = std::thread([this] {
        std::unique_lock guard(lock);
        while (!stopping) {
            MikMod_Update();
            wake.wait_for(guard, kPumpPeriod, [this] { return stopping; });
        }
    });
}

void MikModOutput::stopPump() {
    if (!pump.joinable()) return;
    {
        std::lock_guard guard(lock);
        stopping = true;
    }
    wake.notify_all();
    pump.join();
}

void MikModOutput::setStallLimit(std::chrono::milliseconds limit) {
    pulse::stallLimit = limit.count();
}

std::optional<std::string> MikModOutput::lost() {
    std::lock_guard guard(lock);
    if (driver == MikModDriver::NoSound || md_device != kPulseAudioDevice || pulse::failure.empty())
        return std::nullopt;
    return pulse::failure;
}

std::optional<bool> MikModOutput::heard() {
    std::lock_guard guard(lock);
    if (driver == MikModDriver::NoSound || md_device != kPulseAudioDevice) return std::nullopt;
    return pulse::heard;
}

void MikModOutput::decode(int16_t* samples, size_t frames) {
    std::lock_guard guard(lock);
    VC_WriteBytes(reinterpret_cast<SBYTE*>(samples), static_cast<ULONG>(frames * 4));
}

} // namespace tarnolux
