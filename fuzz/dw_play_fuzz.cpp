// Fuzz target: any file played through the shipped David Whittaker plug-in, as the player plays
// it: added to the playlist (PluginGetTuneInfo: our PLAYER routine recognises the tune's code on
// the second machine and counts its subtunes), started (PluginInitTune: the routine calls the
// tune's own init) and about two seconds of it rendered through PluginFillSoundBuffer, where the
// Paula mixer calls the tune's play routine and its audio interrupts. The listener's settings
// come from the input's head (PlayControls), the filter through the develop window; after an
// emulation error the tune is prepared and played again, as the player does. The input has two
// seconds of emulated time in all. The results must be the plug-in's known ones, a recognised tune
// has a subtune count from our routine, and the channels never play outside the main memory.
#include "PlayHarness.h"

#include "plugins/common/replay/mailbox.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

constexpr uint32_t EmulatedMilliseconds = 2000;
constexpr uint32_t Seconds = 2;

// The count our routine leaves in the mailbox of the second machine, where it recognised the
// tune's code without running any of it. (The tune's own init, which runs on the main machine
// after the count is written, may write over it.)
void CheckSubtunes(const EmuMachine& machine) {
    uint16_t subtunes = 0;
    std::memcpy(&subtunes, machine.SecondRam + VoiceModeWord, 2);
    if ((subtunes & 0xFF) == 0) std::abort();
}

void CheckChannels(const EmuMachine& machine) {
    for (const PaulaChannel& channel : machine.PaulaChannels)
        if (channel.Address >= EmuMachine::RamSize) std::abort();
}

} // namespace

// The one player of the plug-in (the tests play through it too). It is made before the first
// input, so that the fuzzer counts the plug-in's coverage from the start.
PluginPlayer& FuzzPlayer() {
    static PluginPlayer* const player = new PluginPlayer(TIV_FUZZ_PLUGIN, DevelopMagic::DavidWhittaker);
    return *player;
}

extern "C" int LLVMFuzzerInitialize(int*, char*** argv) {
    FuzzPlayer().PrintCountsAtExit((*argv)[0]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPlayer().PlayInput(data, size, EmulatedMilliseconds, Seconds, CheckChannels, CheckSubtunes);
    return 0;
}
