// Fuzz target: our Hippel routine given any file as an Atari ST tune (the "soc" variant): its
// init and some ticks must return in time without an emulation error, which also catches every
// read or write outside RAM.
#include "ReplayHarness.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

REPLAY_ROUTINE(hippel_replay)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr uint32_t LoadAddress = 0x10000, DataAddress = 0x30000, SocVariant = 1;
    constexpr int Ticks = 100;
    static ReplayHarness harness(LoadAddress, DataAddress);
    if (size > ReplayDataLimit(*harness.M, DataAddress)) return 0;
    harness.Load(hippel_replay_routine(), {data, size});
    harness.D1 = SocVariant;
    if (!harness.Init(1, DataAddress)) std::abort();
    for (int tick = 0; tick < Ticks; ++tick)
        if (!harness.Play(400)) std::abort();
    return 0;
}
