// Fuzz target: our TFMX replay routine on the emulated machine, given any bytes as song file
// and sample file (split at the first byte's share of the input): its init for a song slot
// and a few ticks must return in time without an emulation error, which also catches every
// read or write outside RAM.
#include "ReplayHarness.h"
#include "plugins/tfmx/replay/TfmxRoutine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

REPLAY_ROUTINE(tfmx_replay)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr int Ticks = 30;
    static ReplayHarness harness(TfmxLoadAddress, TfmxDataAddress);
    if (size < 2 || size > 0x40000) return 0;
    const uint32_t slot = data[0] % 34; // 0 and 33 lie outside the slots
    const size_t songLength = (size - 2) * data[1] / 256;
    const std::vector<uint8_t> song(data + 2, data + 2 + songLength),
        samples(data + 2 + songLength, data + size);
    std::vector<uint8_t> placed = song;
    placed.resize(TfmxSampleAddress(uint32_t(song.size())) - TfmxDataAddress, 0);
    placed.insert(placed.end(), samples.begin(), samples.end());
    harness.A1 = TfmxSampleAddress(uint32_t(song.size()));
    harness.Load(tfmx_replay_routine(), placed);
    if (!harness.Init(slot == 0 ? 0xFFFFFFFFu : slot, TfmxDataAddress)) std::abort();
    for (int tick = 0; tick < Ticks; ++tick)
        if (!harness.Play()) std::abort();
    return 0;
}
