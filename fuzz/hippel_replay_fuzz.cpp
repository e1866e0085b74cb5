// Fuzz target: our Hippel replay routine on the emulated machine, given any file as a tune, as
// four voices, as an Atari ST tune ("soc") and as seven voices: its init and a few ticks must
// return in time without an emulation error, which also catches every read or write outside RAM.
#include "ReplayHarness.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

REPLAY_ROUTINE(hippel_replay)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr uint32_t LoadAddress = 0x10000, DataAddress = 0x30000, AtariSt = 1, SevenVoices = 5;
    constexpr int Ticks = 20;
    static ReplayHarness harness(LoadAddress, DataAddress);
    if (size > ReplayDataLimit(*harness.M, DataAddress)) return 0;
    harness.Load(hippel_replay_routine(), {data, size});
    // The routine writes only its own variables: one placing serves every init.
    for (uint32_t variant : {0u, AtariSt, SevenVoices}) {
        harness.D1 = variant;
        if (!harness.Init(1, DataAddress)) std::abort();
        for (int tick = 0; tick < Ticks; ++tick)
            if (!harness.Play()) std::abort();
    }
    return 0;
}
