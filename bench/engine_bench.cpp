// The player engine's audio thread, without a sound card (SDL's dummy driver, ALSA's null device)
// and with the test plug-in, whose rendering costs next to nothing:
//  - Cost: processor time of the audio thread per second of audio while a tune plays ("core_%" is
//    that share of one core; FakeRender is the plug-in's own part of it). The sound system's own
//    threads (SDL's device thread) are not counted.
//  - Latency: from Play to the plug-in's first rendered block.
#include "tests/engine/fake/FakeStats.h"
#include "winplayer/engine/PlayerEngine.h"

#include "platform/win/SharedField.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Processor time of the thread of that name so far, from its scheduler statistics.
double ThreadSeconds(const char* thread = "tiv-audio") {
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name != thread) continue;
        double nanoseconds = 0;
        std::ifstream(task.path() / "schedstat") >> nanoseconds;
        return nanoseconds * 1e-9;
    }
    return 0;
}

// An engine on a scratch folder with the test plug-in, its output open on the given path.
class BenchEngine {
  public:
    explicit BenchEngine(bool ring) {
        std::string pattern = (fs::temp_directory_path() / "tiv-bench-XXXXXX").string();
        Folder = mkdtemp(pattern.data());
        fs::create_directories(Folder / "plugins");
        fs::create_symlink(FAKE_PLUGIN, Folder / "plugins/fake.tiv");
        std::ofstream(Folder / "tiv.ini") << "[Options]\nForceWaveOut=" << (ring ? "true" : "false")
                                          << "\n[Parameter]\nWaveOutDevice=null\n";
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        Window = CreateWindowHandle();
        Engine =
            std::make_unique<PlayerEngine>((Folder / "tiv.ini").string(), (Folder / "plugins/").string());
        Ready = Engine->Initialise(Window) && Engine->OpenAudio();
        if (Ready)
            Stats = reinterpret_cast<FakePluginStatsProc>(
                GetProcAddress(Engine->Plugins().Info(0).ModuleHandle, "FakePluginStats"))();
    }
    ~BenchEngine() {
        Engine.reset();
        DestroyWindowHandle(Window);
        std::error_code error;
        fs::remove_all(Folder, error);
    }

    fs::path Folder;
    HWND Window = nullptr;
    std::unique_ptr<PlayerEngine> Engine;
    FakeStats* Stats = nullptr;
    bool Ready = false;
};

// Each iteration: one second of audio while a tune plays; the time is the processor time spent.
void Cost(benchmark::State& state, bool ring) {
    BenchEngine bench(ring);
    if (!bench.Ready) {
        state.SkipWithError("no output");
        return;
    }
    bench.Engine->PrepareTune("/m/tune.fka", 1);
    bench.Engine->Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double total = 0;
    for (auto _ : state) {
        const double before = ThreadSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double spent = ThreadSeconds() - before;
        state.SetIterationTime(spent);
        total += spent;
    }
    state.counters["core_%"] = 100.0 * total / double(state.iterations());
}
BENCHMARK_CAPTURE(Cost, Streaming, false)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Cost, Ring, true)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The baseline: a thread that only sleeps one poll period at a time, 100 times a second. On a
// busy machine being woken costs more than the work done after it.
void WakeOnly(benchmark::State& state) {
    std::atomic<bool> stop{false};
    std::thread sleeper([&] {
        pthread_setname_np(pthread_self(), "tiv-wake");
        while (!stop.load()) std::this_thread::sleep_for(SdlOutput::PollPeriod);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    double total = 0;
    for (auto _ : state) {
        const double before = ThreadSeconds("tiv-wake");
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double spent = ThreadSeconds("tiv-wake") - before;
        state.SetIterationTime(spent);
        total += spent;
    }
    stop.store(true);
    sleeper.join();
    state.counters["core_%"] = 100.0 * total / double(state.iterations());
}
BENCHMARK(WakeOnly)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The test plug-in rendering one second in blocks of one poll period, called directly.
void FakeRender(benchmark::State& state) {
    BenchEngine bench(false);
    if (!bench.Ready) {
        state.SkipWithError("no output");
        return;
    }
    bench.Engine->Audio().Close();
    const PluginFillSoundBufferProc fill = bench.Engine->Plugins().Entries(0).FillSoundBuffer;
    std::vector<int16_t> block(SdlOutput::BlockBytes / 2);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) fill(block.data(), SdlOutput::BlockBytes);
        benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(FakeRender)->Unit(benchmark::kMicrosecond);

// Each iteration: Play, then wait for the plug-in's first block; Stop outside the timing.
void Latency(benchmark::State& state, bool ring) {
    BenchEngine bench(ring);
    if (!bench.Ready) {
        state.SkipWithError("no output");
        return;
    }
    for (auto _ : state) {
        bench.Engine->PrepareTune("/m/tune.fka", 1);
        const int fills = bench.Stats->Fills.load();
        // Start at a random point of the poll cycle.
        std::this_thread::sleep_for(std::chrono::microseconds(std::rand() % 10000));
        const auto start = std::chrono::steady_clock::now();
        bench.Engine->Play();
        while (bench.Stats->Fills.load() == fills) std::this_thread::sleep_for(std::chrono::microseconds(50));
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        bench.Engine->Stop();
    }
}
BENCHMARK_CAPTURE(Latency, Streaming, false)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Latency, Ring, true)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
