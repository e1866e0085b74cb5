// Seconds of SNDH sound rendered per second of one core, through the SNDH plug-in as the player
// drives it, over the shared test tunes. The "x_realtime" counter is that ratio.
//
//   sndh_bench                       every tune, then all of them together
//   sndh_bench --benchmark_filter=All
#include "tests/plugins/MachinePluginSession.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t BlockBytes = 8820; // the player's default buffer: 50 ms
constexpr int BlocksPerSecond = 20;

// One machine and the plug-in, set up as the player does at start-up.
class Player {
  public:
    Player() {
        Session.Host.TuneLength = 0;
        if (Session.Load(OSTREL_PLUGIN)) Session.Init();
    }
    bool Ready() const { return Session.Module != nullptr; }

    // Prepares the tune's default subtune at its own replay rate; false when it cannot play.
    bool Start(const fs::path& tune) {
        PluginHostInfo& host = Session.Host;
        host.Playing = 0;
        host.EmulationError = 0;
        TuneInfo info{};
        if (Session.Entries.GetTuneInfo(&info, tune.c_str()) == PluginSuccess) {
            host.ReplayRate = std::max(1, info.ReplayRate);
        } else {
            // Too large for the header reader: the first preparation tells the rate.
            Session.Entries.InitTune(&info, tune.c_str(), 1);
            host.ReplayRate = std::max(1, info.ReplayRate);
            info.DefaultSubtune = 1;
        }
        host.TuneLength = 0;
        const int32_t result =
            Session.Entries.InitTune(&info, tune.c_str(), std::max(1, info.DefaultSubtune));
        host.Playing = 1;
        host.FadeLevel = 1.0f;
        return result == PluginSuccess || result == PluginTagMissing;
    }

    void RenderSeconds(int seconds) {
        for (int i = 0; i < seconds * BlocksPerSecond; ++i)
            Session.Entries.FillSoundBuffer(Block.data(), BlockBytes);
        benchmark::DoNotOptimize(Block.data());
    }
    bool Failed() const { return Session.Host.EmulationError != 0; }

  private:
    MachinePluginSession Session;
    std::vector<int16_t> Block = std::vector<int16_t>(BlockBytes / 2);
};

Player& ThePlayer() {
    static Player player;
    return player;
}

// One tune: each iteration renders one second of sound.
void OneTune(benchmark::State& state, const fs::path& tune) {
    Player& player = ThePlayer();
    if (!player.Ready() || !player.Start(tune)) {
        state.SkipWithError("the tune does not start");
        return;
    }
    for (auto _ : state) player.RenderSeconds(1);
    if (player.Failed()) state.SkipWithError("emulation error");
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Every tune in turn: 30 seconds of each per iteration, preparation not counted.
void AllTunes(benchmark::State& state) {
    Player& player = ThePlayer();
    const std::vector<fs::path> tunes = SharedSndhTunes(TIV_TESTDATA);
    constexpr int SecondsPerTune = 30;
    double seconds = 0;
    for (auto _ : state) {
        for (const fs::path& tune : tunes) {
            state.PauseTiming();
            const bool started = player.Ready() && player.Start(tune);
            state.ResumeTiming();
            if (!started) continue;
            player.RenderSeconds(SecondsPerTune);
            seconds += SecondsPerTune;
        }
    }
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

} // namespace

int main(int argc, char** argv) {
    for (const fs::path& tune : SharedSndhTunes(TIV_TESTDATA))
        benchmark::RegisterBenchmark(("Tune/" + tune.filename().string()).c_str(), OneTune, tune)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("AllTunes", AllTunes)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
