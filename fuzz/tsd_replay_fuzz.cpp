// Fuzz target: our TSD replay routine on the emulated machine, given any file as a tune: its init
// and a few Timer A calls must return in time without an emulation error, with the data length
// noted for the routine and without it (then RAM bounds its reads), and the DMA frame it leaves
// must lie inside the routine's memory.
#include "ReplayHarness.h"
#include "machine/MfpRegisters.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

REPLAY_ROUTINE(tsd_replay)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr uint32_t LoadAddress = 0x10000, DataAddress = 0x40000;
    constexpr int Calls = 40;
    static ReplayHarness harness(LoadAddress, DataAddress);
    if (size > ReplayDataLimit(*harness.M, DataAddress)) return 0;
    EmuMachine& m = *harness.M;
    for (bool withLength : {true, false}) {
        harness.Load(tsd_replay_routine(), {data, size});
        if (!withLength) harness.PokeLong(LoadAddress + ReplayDataLengthSlot, 0);
        if (!harness.Init(1, DataAddress, ReplayInitEntry, 10000)) std::abort();
        const uint32_t handler = m.LoadEmuLong(m.MainRam + mfp::TimerAVector);
        for (int call = 0; call < Calls; ++call) {
            PrepareReplayCall(m.MainContext, m.RamTop, handler, 0x2000);
            if (!m.RunMain(200)) std::abort();
            const uint32_t start = dma::FrameStart(m.DmaRegisters), end = dma::FrameEnd(m.DmaRegisters);
            if (start < LoadAddress || end <= start || end > DataAddress) std::abort();
        }
    }
    return 0;
}
