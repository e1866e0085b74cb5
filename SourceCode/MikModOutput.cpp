#include "MikModOutput.h"

#include <mikmod.h>

#include <chrono>

namespace tarnolux {

namespace {

// Driver numbers (md_device) in the order registerDrivers() registers them.
constexpr uint16_t kNoSoundDevice = 3;
constexpr auto kPumpPeriod = std::chrono::milliseconds(10);

} // namespace

void MikModOutput::registerDrivers() {
    static std::once_flag once;
    std::call_once(once, [] {
        MikMod_RegisterDriver(&drv_pulseaudio);
        MikMod_RegisterDriver(&drv_alsa);
        MikMod_RegisterDriver(&drv_nos);
        MikMod_RegisterAllLoaders();
    });
}

uint16_t MikModOutput::device() const {
    return driver == MikModDriver::NoSound ? kNoSoundDevice : 0;
}

void MikModOutput::startPump() {
    if (pump.joinable()) return;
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
