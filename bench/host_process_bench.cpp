// The whole process of a render: tiv-plugin-host started for one tune, from exec to exit, in
// seconds of processor time (user and system, the "cpu_s" counter, which is also the time the
// benchmark reports). Start-up counts: loading the plug-in and its libraries, the machine, the
// tune's preparation.
//
//   host_process_bench                                600 s of every shared TFMX, FC and Hippel tune
//   host_process_bench --benchmark_filter=Info        only the tune information (--info)
//   host_process_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Seconds of processor time of one run of the host with these arguments, or a negative value
// when it could not run or failed.
double ChildCpuSeconds(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1.0;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void HostRun(benchmark::State& state, const std::vector<std::string>& arguments) {
    double total = 0.0;
    for (auto _ : state) {
        const double seconds = ChildCpuSeconds(arguments);
        if (seconds < 0.0) {
            state.SkipWithError("tiv-plugin-host failed");
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["cpu_s"] = total / double(state.iterations());
}

// The tunes of one shared folder, each under a name whose extension the plug-in plays it by (in a
// folder of links, for the layouts the plug-in tells by another extension).
struct Tune {
    std::string Name, Plugin, Path;
};

std::vector<Tune> SharedTunes(const fs::path& links) {
    const fs::path data = TIV_TESTDATA;
    std::vector<Tune> tunes;
    const auto folder = [&](const char* name, const char* plugin, auto played) {
        std::vector<fs::path> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(data / name, error))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            const std::string as = played(file);
            if (as.empty()) continue;
            fs::path path = file;
            if (as != file.filename().string()) {
                path = links / as;
                fs::remove(path, error);
                fs::create_symlink(file, path, error);
            }
            tunes.push_back({file.filename().string(), plugin, path.string()});
        }
    };
    folder("tfmx", QUOREL_PLUGIN, [](const fs::path& f) {
        return f.filename().string().starts_with("mdat.") ? f.filename().string() : std::string();
    });
    folder("fc", ZATHO_PLUGIN, [](const fs::path& f) { return f.filename().string(); });
    folder("hippel", MORVIK_PLUGIN, [](const fs::path& f) {
        const std::string extension = f.extension().string();
        return f.stem().string() + (extension == ".coso"   ? ".soc"
                                    : extension == ".hipc" ? ".hip"
                                                           : extension);
    });
    return tunes;
}

} // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/tiv-host-bench-XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (folder == nullptr) return 1;
    const std::vector<Tune> tunes = SharedTunes(folder);
    for (const Tune& tune : tunes)
        benchmark::RegisterBenchmark(
            ("Render600s/" + tune.Name).c_str(), HostRun,
            std::vector<std::string>{TIV_PLUGIN_HOST, "-o", "/dev/null", "-t", "600", tune.Plugin, tune.Path})
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    if (!tunes.empty())
        benchmark::RegisterBenchmark(
            ("Info/" + tunes.front().Name).c_str(), HostRun,
            std::vector<std::string>{TIV_PLUGIN_HOST, "--info", tunes.front().Plugin, tunes.front().Path})
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code error;
    fs::remove_all(folder, error);
    return 0;
}
