// A tune file played through the shipped SNDH plug-in, as the player plays it: added to the
// playlist (PluginGetTuneInfo), started (PluginInitTune: loaded, its init run, each running
// timer's routine run once) and about two seconds of it rendered through PluginFillSoundBuffer,
// with the listener's settings from the input's head (PlayControls): subtune, rate, speed,
// volume, mutes, separation, the filter settings, the entry's length with the fade at its end,
// a stop, and the player's block size. After an emulation error the tune is prepared and played
// again, as the player does. The input has three seconds of emulated time in all: one of them is
// kept for that restart, since a play routine that never returns spends all it is given (a long
// init takes the other two). The results must be the plug-in's known ones, and the DMA frame
// being played must lie in the main memory.
#include "PlayHarness.h"

#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

constexpr uint32_t EmulatedMilliseconds = 3000;
constexpr uint32_t RestartMilliseconds = 1000;
constexpr uint32_t Seconds = 2;

void CheckDmaFrame(const EmuMachine& machine) {
    if (machine.DmaFrameStart != nullptr && (machine.DmaFrameStart < machine.MainRam ||
                                             machine.DmaFrameEnd > machine.MainRam + EmuMachine::RamSize))
        std::abort();
}

} // namespace

// The one player of the plug-in (the tests play through it too). It is made before the first
// input, so that the fuzzer counts the plug-in's coverage from the start.
PluginPlayer& FuzzPlayer() {
    static PluginPlayer* const player =
        new PluginPlayer(TIV_FUZZ_PLUGIN, DevelopMagic::Sndh, RestartMilliseconds);
    return *player;
}

extern "C" int LLVMFuzzerInitialize(int*, char*** argv) {
    FuzzPlayer().PrintCountsAtExit((*argv)[0]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPlayer().PlayInput(data, size, EmulatedMilliseconds, Seconds, CheckDmaFrame);
    return 0;
}
