// Fuzz target: any file started as the David Whittaker plug-in starts a tune (loaded with our
// PLAYER routine, whose init recognises the tune's code and calls the tune's own init) and two
// seconds of it rendered through the Paula mixer, which calls the tune's play routine and its
// audio interrupts. The input has two seconds of emulated time in all. A tune either is refused
// or reports a subtune count, and the channels never play outside the main memory.
#include "FuzzInput.h"
#include "PlayHarness.h"
#include "ReplayHarness.h"

#include "plugins/common/PaulaMixer.h"
#include "plugins/common/PluginInterface.h"
#include "plugins/common/ReplayToolkit.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

REPLAY_ROUTINE(dw_player)

namespace {

// As the plug-in places them: the routine, and the tune 4 KB above it.
constexpr uint32_t LoadAddress = 0x10000;
constexpr uint32_t DataAddress = 0x11000;
constexpr uint32_t InitBudgetMilliseconds = 2000;
constexpr uint16_t InitSr = 0x2700;
constexpr uint16_t NotRecognised = 0xFFFF;
constexpr int32_t Subtune = 1;

constexpr uint32_t EmulatedMilliseconds = 2000;
constexpr uint32_t BlockFrames = 4410; // a tenth of a second
constexpr int Blocks = 20;
constexpr int32_t EndTicks = 50; // the end is reported after a second, as a playlist entry's length does

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PlayHarness* const harness = new PlayHarness;
    static PaulaMixer* const mixer = new PaulaMixer(paula_family::DavidWhittaker);
    static FuzzInputFile* const file = new FuzzInputFile;
    static int16_t* const buffer = new int16_t[2 * BlockFrames];
    BoundedMachine& machine = *harness->Machine;
    PluginHostInfo& host = harness->Host;

    // The plug-in's start of a tune.
    harness->Begin(EmulatedMilliseconds, EndTicks);
    machine.LoadAddress = LoadAddress;
    machine.DataAddress = DataAddress;
    SilencePaula(machine);
    std::memset(machine.MainRam, 0, EmuMachine::RamSize);
    const ReplayFileLoad loaded = LoadReplayFile(file->Hold(data, size).c_str(), machine.MainRam, DataAddress,
                                                 ReplayDataLimit(machine, DataAddress));
    if (loaded.Result != PluginSuccess) {
        if (loaded.Result != PluginFileTooLarge || size < ReplayDataLimit(machine, DataAddress)) std::abort();
        return 0;
    }
    if (!PlaceReplayRoutine(machine.MainRam, LoadAddress, dw_player_routine(), loaded.Length)) std::abort();
    machine.PrepareMemory(machine.MainRam, EmuMachine::RamSize);
    machine.ResetContext(0);
    PrepareReplayCall(machine.MainContext, machine.RamTop, LoadAddress + ReplayInitEntry, InitSr);
    machine.MainContext.A[0] = DataAddress;
    machine.MainContext.D[0] = Subtune;
    if (!machine.RunMain(InitBudgetMilliseconds) ||
        LoadMailboxWord(machine.MainRam, EndFlagWord) == NotRecognised)
        return 0;
    if ((LoadMailboxWord(machine.MainRam, VoiceModeWord) & 0xFF) == 0) std::abort(); // no subtune
    mixer->Attach(&host, &machine);
    mixer->SetTickRate(host.ReplayRate);
    mixer->Reset();
    host.TuneReady = 1;

    harness->Play();
    for (int block = 0; block < Blocks; ++block) {
        // Once nothing runs any more, one block still: the fade-out after a failed run.
        const bool ended = harness->Ended();
        mixer->Render(buffer, 4 * BlockFrames);
        for (const PaulaChannel& channel : machine.PaulaChannels)
            if (channel.Address >= EmuMachine::RamSize) std::abort();
        if (ended) break;
    }
    return 0;
}
