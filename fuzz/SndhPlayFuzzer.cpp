// A tune file started as the SNDH plug-in starts it (loaded, its init run, each running timer's
// routine run once) and two seconds of it rendered: the tune's own 68000 code on the emulated
// machine, its timers and DMA sound. The input has three seconds of emulated time in all (a long
// init takes two of them). The load must end in one of its known results, and the DMA frame
// being played must lie in the main memory.
#include "FuzzInput.h"
#include "PlayHarness.h"

#include "SndhRenderer.h"
#include "plugins/sndh/SndhLoader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

extern const unsigned char sndh_dosound_data[];
extern const unsigned sndh_dosound_size;

namespace {

constexpr uint32_t EmulatedMilliseconds = 3000;
constexpr int32_t Subtune = 1;
constexpr uint32_t BlockFrames = 4410; // a tenth of a second
constexpr int Blocks = 20;
constexpr int32_t EndTicks = 50; // the end is reported after a second, as a playlist entry's length does

using sndh::SndhRenderer;

// As the plug-in does it: a freshly initialised tune gets each running timer's routine once.
void StartTimers(EmuMachine& machine, SndhRenderer& renderer) {
    constexpr struct {
        SndhRenderer::TimerIndex Timer;
        SndhRenderer::VectorIndex Vector;
    } Starts[] = {{SndhRenderer::TimerA, SndhRenderer::VectorTimerA},
                  {SndhRenderer::TimerB, SndhRenderer::VectorTimerB},
                  {SndhRenderer::TimerC, SndhRenderer::VectorTimerC},
                  {SndhRenderer::TimerD, SndhRenderer::VectorTimerD}};
    renderer.RefreshTimers();
    for (const auto& start : Starts) {
        if (renderer.TimerFrequency[start.Timer] == 0) continue;
        machine.MainContext.Pc = renderer.Vector[start.Vector];
        machine.MainContext.A[7] = machine.RamTop;
        machine.MainContext.Sr = 0x2700;
        machine.RunMain(2);
        renderer.RefreshTimers();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PlayHarness* const harness = new PlayHarness;
    static SndhRenderer* const renderer = new SndhRenderer;
    static FuzzInputFile* const file = new FuzzInputFile;
    static int16_t* const buffer = new int16_t[2 * BlockFrames];
    const std::span<const uint8_t> dosound(sndh_dosound_data, sndh_dosound_size);
    BoundedMachine& machine = *harness->Machine;
    PluginHostInfo& host = harness->Host;

    harness->Begin(EmulatedMilliseconds, EndTicks);
    TuneInfo info{};
    const sndh::LoadResult loaded = sndh::LoadTune(machine, info, file->Hold(data, size), Subtune, dosound);
    if (loaded.Result == PluginFileTooLarge) return 0;
    if (loaded.Result != PluginSuccess && loaded.Result != PluginTagMissing &&
        loaded.Result != PluginInitFailed)
        std::abort();
    if (loaded.Initialised != (loaded.Result != PluginInitFailed)) std::abort();

    renderer->Attach(&host, &machine);
    if (loaded.Initialised) StartTimers(machine, *renderer);
    renderer->Reset();
    machine.CycleCounter = 0;
    renderer->ReplayRate = std::max<int32_t>(1, host.ReplayRate);
    harness->Play();
    for (int block = 0; block < Blocks; ++block) {
        // Once nothing runs any more, one block still: the fade-out after a failed run.
        const bool ended = harness->Ended();
        renderer->Render(buffer, 4 * BlockFrames);
        if (machine.DmaFrameStart != nullptr && (machine.DmaFrameStart < machine.MainRam ||
                                                 machine.DmaFrameEnd > machine.MainRam + EmuMachine::RamSize))
            std::abort();
        if (ended) break;
    }
    return 0;
}
