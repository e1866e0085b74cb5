// Fuzz target: any file started as a TSD tune the way the plug-in starts it, with our routine,
// and a quarter of a second of it rendered through the DMA mixer: nothing may read outside
// memory, and the DMA frame being played must lie inside RAM.
#include "ReplayHarness.h"
#include "plugins/tsd/DmaMixer.h"
#include "plugins/tsd/TsdTune.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

REPLAY_ROUTINE(tsd_replay)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ReplayHarness harness(tsd::LoadAddress, tsd::DataAddress);
    static DmaMixer mixer;
    static int16_t buffer[2 * 2205];
    if (size >= tsd::FileLimit) return 0;
    EmuMachine& m = *harness.M;
    PluginHostInfo& host = harness.Host;
    host.Playing = 1;
    host.EmulationError = 0;
    host.TuneLength = 0;
    host.FadeLevel = 1.0f;
    mixer.Attach(&host, &m);
    tsd::ClearMachine(m);
    if (size > 0) std::memcpy(m.MainRam + tsd::DataAddress, data, size);
    tsd::StartTune(m, uint32_t(size), tsd_replay_routine(), 1, mixer);
    for (int block = 0; block < 5; ++block) {
        mixer.Render(buffer, sizeof buffer);
        if (m.DmaFrameStart != nullptr &&
            (m.DmaFrameStart < m.MainRam || m.DmaFrameEnd > m.MainRam + EmuMachine::RamSize))
            std::abort();
    }
    return 0;
}
