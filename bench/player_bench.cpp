// Decoding speed of the module player's back ends over the shared modules: seconds of 44100 Hz
// stereo sound decoded per second of one core (the "x_realtime" counter).
//
//   player_bench                                  every back end on every module it takes
//   player_bench --benchmark_filter=MilkyPlay/
//   player_bench --benchmark_filter=TFMX/       the first song of each shared TFMX pair
#include "KVTFMX.h"
#include "modplayer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// One decode block holds 4096 stereo frames, so each buffer below has 2 × 4096 int16 values.
constexpr size_t kBlockFrames = 4096;
// 44100 × 3600 = 158,760,000 frames. The limit is checked before each block, so a decode can pass
// it by up to one block.
constexpr size_t kFrameLimit = 44100 * 3600; // a song that never ends is cut after an hour

// Decodes the whole module once; the frames decoded, 0 when the back end does not take it.
using Decoder = std::function<size_t(const std::string& module)>;

// Returns 0 when decode-mode set-up or loading fails, which decodeSong turns into a skip. Each
// request is 4 × 4096 bytes, and a 16-bit stereo frame is 4 bytes, so got / 4 is the frame count.
size_t decodeBassmod(const std::string& module) {
    mac::Bassmod bassmod;
    if (!bassmod.BASSMOD_Init(mac::BASSMOD_DEVICE_DECODE, 44100, 0) ||
        !bassmod.BASSMOD_MusicLoad(false, module.c_str(), 0, 0, 0x2001))
        return 0;
    std::vector<int16_t> block(2 * kBlockFrames);
    size_t frames = 0;
    // The loop ends on the first call that returns zero or a negative count.
    for (int32_t got;
         frames < kFrameLimit && (got = bassmod.BASSMOD_MusicDecode(block.data(), 4 * kBlockFrames)) > 0;)
        frames += size_t(got) / 4;
    return frames;
}

size_t decodeMilkyPlay(const std::string& module) {
    mac::KVMilkyPlay player;
    if (!player.loadFileAtPath(module, false)) return 0;
    std::vector<int16_t> block(2 * kBlockFrames);
    size_t frames = 0;
    // decode returns the frames it filled; a return of 0 is the end of the song.
    while (frames < kFrameLimit)
        if (const size_t got = player.decode(block.data(), kBlockFrames))
            frames += got;
        else
            break;
    return frames;
}

// Runs the player with no sound driver and selects its Mikmod back end. The loop reads blocks
// while the module is active. Every call counts as a full block, so the total is a multiple of
// 4096 frames.
size_t decodeMikMod(const std::string& module) {
    tarnolux::modplayer player({tarnolux::MikModDriver::NoSound});
    player.initLibs();
    player.registerAvailableLibs(std::nullopt, 0);
    player.selectLibFromMenu("Mikmod");
    if (!player.loadmodFile(module, {})) return 0;
    player.playmodFile();
    std::vector<int16_t> block(2 * kBlockFrames);
    size_t frames = 0;
    for (; frames < kFrameLimit && player.isactivemodFile(); frames += kBlockFrames)
        player.mikmodOutput.decode(block.data(), kBlockFrames);
    player.stopmodFile();
    return frames;
}

size_t decodeTfmx(const std::string& song) {
    auto replay = mac::makeTfmxReplay();
    std::string error;
    if (!replay || !replay->load(song, error)) return 0;
    replay->setOutput(true, true, false);
    replay->startSong(1);
    std::vector<int16_t> block(2 * kBlockFrames);
    size_t frames = 0;
    // got starts at a full block so that the first render runs. Each result is added before the
    // test, so a short final block (say 1000 frames) is counted and then ends the loop.
    for (size_t got = kBlockFrames; got == kBlockFrames && frames < kFrameLimit; frames += got)
        got = replay->render(block.data(), kBlockFrames);
    return frames;
}

// Every iteration decodes the whole module, and the last iteration's frame count is the one
// reported.
void decodeSong(benchmark::State& state, const Decoder& decode, const std::string& module) {
    size_t frames = 0;
    for (auto _ : state) frames = decode(module);
    if (frames == 0) {
        state.SkipWithError("not taken by this back end");
        return;
    }
    // Seconds of sound per iteration, turned into a rate: a 180 s song decoded in 0.5 s per
    // iteration gives 360.
    state.counters["x_realtime"] =
        benchmark::Counter(frames / 44100.0, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> modules;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TIV_TESTDATA "/modules"))
        if (entry.is_regular_file() && entry.path().extension() != ".txt")
            modules.push_back(entry.path().string());
    std::sort(modules.begin(), modules.end());
    // Every back end is registered for every module. Modules a back end cannot load fail at run
    // time with 0 frames, not here.
    const std::pair<const char*, Decoder> backEnds[] = {
        {"BASSMOD", decodeBassmod}, {"MilkyPlay", decodeMilkyPlay}, {"Mikmod", decodeMikMod}};
    for (const auto& [name, decoder] : backEnds)
        for (const std::string& module : modules)
            benchmark::RegisterBenchmark(
                (std::string(name) + "/" + std::filesystem::path(module).filename().string()).c_str(),
                decodeSong, decoder, module)
                ->Unit(benchmark::kMillisecond);
    // Only the mdat. file of each TFMX pair is registered. This folder is not searched
    // recursively.
    for (const auto& entry : std::filesystem::directory_iterator(TIV_TESTDATA "/tfmx"))
        if (entry.path().filename().string().starts_with("mdat."))
            benchmark::RegisterBenchmark(("TFMX/" + entry.path().filename().string()).c_str(), decodeSong,
                                         decodeTfmx, entry.path().string())
                ->Unit(benchmark::kMillisecond);
    // Parsed after registration so that --benchmark_filter can pick among the registered names.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
