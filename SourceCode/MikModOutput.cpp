#include "MikModOutput.h"

#include <mikmod.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <vector>

namespace tarnolux {

namespace {

constexpr auto kPumpPeriod = std::chrono::milliseconds(10);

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
namespace pulse {

pa_simple* stream = nullptr;
std::vector<SBYTE> block;
int writeError = 0; // PulseAudio's error code of the write that failed, 0 while all is well
bool heard = false;  // a block since the song started held a sample other than silence

pa_sample_spec specOfMode() {
    pa_sample_spec spec{};
    spec.format = (md_mode & DMODE_FLOAT)    ? PA_SAMPLE_FLOAT32NE
                  : (md_mode & DMODE_16BITS) ? PA_SAMPLE_S16NE
                                             : PA_SAMPLE_U8;
    spec.rate = md_mixfreq;
    spec.channels = (md_mode & DMODE_STEREO) ? 2 : 1;
    return spec;
}

pa_simple* connect(const pa_sample_spec& spec, int* error) {
    return pa_simple_new(nullptr, "tarnolux", PA_STREAM_PLAYBACK, nullptr, "music", &spec, nullptr, nullptr,
                         error);
}

BOOL isPresent() {
    // Whether a server takes a stream now: the one libmikmod then opens is the real one.
    pa_simple* probe = connect(specOfMode(), nullptr);
    if (!probe) return 0;
    pa_simple_free(probe);
    return 1;
}

int openStream() {
    const pa_sample_spec spec = specOfMode();
    int error = 0;
    stream = connect(spec, &error);
    if (!stream) {
        MikMod_errno = MMERR_OPENING_AUDIO;
        return 1;
    }
    writeError = 0;
    heard = false;
    // About 25 ms a block: the pump comes back well before the server runs dry.
    const size_t frames = std::max<size_t>(256, spec.rate / 40);
    block.assign(frames * pa_frame_size(&spec), 0);
    md_mode |= DMODE_SOFT_MUSIC;
    return VC_Init();
}

void closeStream() {
    if (stream) {
        if (writeError == 0) pa_simple_flush(stream, nullptr);
        pa_simple_free(stream);
        stream = nullptr;
    }
    writeError = 0;
    block.clear();
    VC_Exit();
}

int reopenStream() {
    closeStream();
    return openStream();
}

void update() {
    if (!stream || writeError != 0) return; // lost: the song stands still until it is ended
    const ULONG bytes = VC_WriteBytes(block.data(), ULONG(block.size()));
    if (!heard) {
        // Unsigned 8-bit silence is 0x80; a volume of 0 silences the song without telling of it.
        const SBYTE silence = (md_mode & (DMODE_16BITS | DMODE_FLOAT)) ? 0 : SBYTE(0x80);
        heard = md_volume == 0 || std::any_of(block.begin(), block.begin() + std::min<size_t>(bytes, block.size()),
                                              [&](SBYTE byte) { return byte != silence; });
    }
    int error = 0;
    if (pa_simple_write(stream, block.data(), bytes, &error) < 0) writeError = error ? error : PA_ERR_UNKNOWN;
}

void playStop() {
    VC_PlayStop();
    if (stream && writeError == 0) pa_simple_flush(stream, nullptr);
}

int playStart() {
    heard = false;
    return stream ? VC_PlayStart() : 1;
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
    .Pause = nullptr,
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

std::optional<std::string> MikModOutput::lost() {
    std::lock_guard guard(lock);
    if (driver == MikModDriver::NoSound || md_device != kPulseAudioDevice || pulse::writeError == 0)
        return std::nullopt;
    return std::string(pa_strerror(pulse::writeError));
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
