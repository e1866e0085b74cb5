#include "MikModOutput.h"

#include <mikmod.h>

#include <chrono>
#include <fstream>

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

} // namespace

void MikModOutput::registerDrivers() {
    static std::once_flag once;
    std::call_once(once, [] {
        MikMod_RegisterDriver(&drv_nos);
        MikMod_RegisterDriver(&drv_pulseaudio);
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

void MikModOutput::decode(int16_t* samples, size_t frames) {
    std::lock_guard guard(lock);
    VC_WriteBytes(reinterpret_cast<SBYTE*>(samples), static_cast<ULONG>(frames * 4));
}

} // namespace tarnolux
