// How soon the player sounds: from exec of `tiv TUNE` to the first non-zero sample that SDL's disk
// driver writes, in milliseconds of wall time (the "ms_to_first_sound" counter; lower is better).
// The program runs offscreen from a scratch folder of its own (settings, runtime folder, home),
// so every start is a first start on an idle desktop.
//
//   startup_bench                         the shared SNDH tune the README starts with
//   startup_bench --benchmark_repetitions=10
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path Tune = fs::path(TIV_TESTDATA) / "sndh/plain/Damo__DMA_Deep_Blue.sndh";

// The program installed in a scratch folder beside a link to the built plug-ins.
struct Installation {
    Installation() {
        char pattern[] = "/tmp/tiv-startup-XXXXXX";
        Folder = mkdtemp(pattern);
        fs::create_directories(Folder / "program");
        fs::create_directories(Folder / "run");
        fs::permissions(Folder / "run", fs::perms::owner_all);
        fs::create_directories(Folder / "home");
        fs::copy_file(TIV_PROGRAM, Folder / "program/tiv");
        fs::create_directory_symlink(TIV_PLUGIN_DIR, Folder / "program/plugins");
        // The streaming path, which SDL drives.
        std::ofstream(Folder / "program/tiv.ini") << "[Options]\nForceWaveOut=false\n";
    }
    ~Installation() {
        std::error_code error;
        fs::remove_all(Folder, error);
    }
    fs::path Folder;
};

std::vector<std::string> Environment(const Installation& tiv, const fs::path& output) {
    const std::vector<std::string> replaced = {
        "QT_QPA_PLATFORM=", "SDL_AUDIODRIVER=", "SDL_DISKAUDIOFILE=", "XDG_RUNTIME_DIR=", "HOME=",
        "XDG_CONFIG_HOME=", "DISPLAY="};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool kept = true;
        for (const std::string& name : replaced) kept = kept && entry.rfind(name, 0) != 0;
        if (kept) env.push_back(entry);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("SDL_AUDIODRIVER=disk");
    env.push_back("SDL_DISKAUDIOFILE=" + output.string());
    env.push_back("XDG_RUNTIME_DIR=" + (tiv.Folder / "run").string());
    env.push_back("HOME=" + (tiv.Folder / "home").string());
    env.push_back("XDG_CONFIG_HOME=" + (tiv.Folder / "home/.config").string());
    env.push_back("DISPLAY=:" + std::to_string(getpid()) + ".0");
    return env;
}

// True once the file holds a non-zero byte; offset is where the next look starts.
bool HasSound(const fs::path& file, std::streamoff& offset) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    in.seekg(offset);
    char block[65536];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            if (block[i] != 0) return true;
        offset += in.gcount();
    }
    return false;
}

void BM_ExecToFirstSound(benchmark::State& state) {
    if (!fs::exists(Tune)) return state.SkipWithError("the shared tune is missing");
    Installation tiv;
    int runs = 0;
    double total = 0;
    for (auto _ : state) {
        const fs::path output = tiv.Folder / ("out" + std::to_string(runs++) + ".raw");
        std::vector<std::string> env = Environment(tiv, output);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = (tiv.Folder / "program/tiv").string(), tune = Tune.string();
        char* argv[] = {program.data(), tune.data(), nullptr};

        const Clock::time_point start = Clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()) != 0)
            return state.SkipWithError("tiv could not be started");
        std::streamoff offset = 0;
        bool sounded = false;
        while (!(sounded = HasSound(output, offset)) && Clock::now() - start < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!sounded) return state.SkipWithError("tiv did not sound within 20 s");
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["ms_to_first_sound"] = total * 1000 / std::max(runs, 1);
}
BENCHMARK(BM_ExecToFirstSound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
