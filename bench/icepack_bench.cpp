// The header editor's ICE! packer: bytes packed per host second on the emulated 68000 (the way
// the editor runs it) and as host code, over shared tunes. "emulated_s" is the emulated time one
// pack takes, which the editor allows 600 s of.
#include "machine/EmuMachine.h"
#include "plugins/sndh/IceDepack.h"
#include "plugins/sndh/SndhHeaderEdit.h"
#include "plugins/sndh/icepack/icepack.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

extern const unsigned char sndh_icepack_data[];
extern const unsigned sndh_icepack_size;

namespace {

// The tune's unpacked contents.
std::vector<uint8_t> Contents(const std::string& relative) {
    std::ifstream file(std::string(TIV_TESTDATA) + "/" + relative, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    const int32_t length = IceDepack(bytes.data(), bytes.size(), nullptr, 0, false);
    if (length < 0) return bytes;
    std::vector<uint8_t> out(static_cast<size_t>(length));
    IceDepack(bytes.data(), bytes.size(), out.data(), out.size(), true);
    return out;
}

const char* const Tunes[] = {
    "sndh/plain/Tao__TSD_The_Entrance.sndh",          // 117 KB, much silence
    "sndh/plain/VonDemus__DMA_Long_Time_No_STe.sndh", // 92 KB of samples
    "sndh/plain/Damo__DMA_Deep_Blue.sndh",            // 62 KB
};

void Machine(benchmark::State& state) {
    const std::vector<uint8_t> tune = Contents(Tunes[state.range(0)]);
    auto machine = std::make_unique<EmuMachine>();
    machine->ResetMachine();
    uint64_t cycles = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> block =
            sndh::PackOnMachine(*machine, std::span(sndh_icepack_data, sndh_icepack_size), tune);
        if (block.empty()) state.SkipWithError("the packer failed");
        cycles = machine->SecondContext.CycleTotal;
    }
    state.SetBytesProcessed(int64_t(state.iterations() * tune.size()));
    state.counters["emulated_s"] = double(cycles) / (EmuMachine::CyclesPerMillisecond * 1000.0);
    state.SetLabel(Tunes[state.range(0)]);
}

void Host(benchmark::State& state) {
    const std::vector<uint8_t> tune = Contents(Tunes[state.range(0)]);
    std::vector<uint16_t> work(ICEPACK_WORK_WORDS);
    std::vector<uint8_t> block(ICEPACK_CAPACITY);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ice_pack(tune.data(), uint32_t(tune.size()), block.data(), ICEPACK_CAPACITY, work.data()));
    state.SetBytesProcessed(int64_t(state.iterations() * tune.size()));
    state.SetLabel(Tunes[state.range(0)]);
}

} // namespace

BENCHMARK(Machine)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(Host)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
