// The settings file at the size a long-used player reaches (a section per tune): reading one
// setting and writing one, as the player does at start and at quit.

#include "platform/win/Profile.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

std::string scratchFile(size_t sections) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("tiv-profile-bench-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "tiv.ini").string();
    std::ofstream out(path, std::ios::binary);
    out << "[Options]\r\nForceWaveOut=true\r\n";
    for (size_t i = 0; i < sections; ++i) out << "[Tune" << i << "]\r\nLength=" << i << "\r\nLoops=1\r\n";
    return path;
}

void BM_ReadSetting(benchmark::State& state) {
    const std::string path = scratchFile(size_t(state.range(0)));
    GetPrivateProfileInt("Options", "Volume", 0, path.c_str()); // the one read of the file
    size_t i = 0;
    for (auto _ : state) {
        const std::string section = "Tune" + std::to_string(i++ % size_t(state.range(0)));
        benchmark::DoNotOptimize(GetPrivateProfileInt(section.c_str(), "Length", 0, path.c_str()));
    }
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_ReadSetting)->Arg(1000)->Arg(200000)->Unit(benchmark::kMicrosecond);

void BM_WriteSetting(benchmark::State& state) {
    const std::string path = scratchFile(size_t(state.range(0)));
    GetPrivateProfileInt("Options", "Volume", 0, path.c_str()); // the one read of the file
    int value = 0;
    for (auto _ : state) {
        const std::string text = std::to_string(value++ % 1000);
        benchmark::DoNotOptimize(WritePrivateProfileString("Options", "Volume", text.c_str(), path.c_str()));
    }
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_WriteSetting)->Arg(1000)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
