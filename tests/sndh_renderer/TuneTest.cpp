// Every shared SNDH tune, plain and packed, every subtune: 60 seconds through the test host
// (tiv-plugin-host with the SNDH plug-in) without an emulation error, and not silent after the
// first seconds. Tunes written for the DMA sound also sound with the three YM channels muted.
#include "tests/plugins/MachinePluginSession.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr double SilenceFloor = 50.0; // RMS of 16-bit samples
constexpr int Seconds = 60;

struct Process {
    int Status = -1;
    std::string Output;
};

// A decimal number in a program's output: the first one that follows prefix (and is followed by
// suffix), with where its prefix stands; Value is -1 when there is none.
struct NumberInText {
    long Value = -1;
    size_t Position = std::string::npos;
};

NumberInText NumberAfter(const std::string& text, const std::string& prefix, const std::string& suffix = "") {
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        size_t end = at + prefix.size();
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        const size_t digits = at + prefix.size();
        if (end > digits && text.compare(end, suffix.size(), suffix) == 0)
            return {std::stol(text.substr(digits, end - digits)), at};
    }
    return {};
}

// Runs a program with an argument vector (no shell) and collects its standard output.
Process RunProgram(const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    Process process;
    char chunk[4096];
    for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
        process.Output.append(chunk, size_t(n));
    close(pipeEnds[0]);
    if (spawned != 0) return process;
    int status = 0;
    waitpid(pid, &status, 0);
    process.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return process;
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The samples of a 16-bit stereo WAV file as the test host writes it.
std::vector<int16_t> ReadWav(const fs::path& path) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            size = uint32_t(std::min<size_t>(size, bytes.size() - at - 8));
            std::vector<int16_t> samples(size / 2);
            std::memcpy(samples.data(), &bytes[at + 8], samples.size() * 2);
            return samples;
        }
        at += 8 + size;
    }
    return {};
}

double Rms(const std::vector<int16_t>& samples, double fromSecond, double toSecond) {
    const size_t from = size_t(fromSecond * 44100) * 2;
    const size_t to = std::min(samples.size(), size_t(toSecond * 44100) * 2);
    if (to <= from) return 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

struct Playback {
    bool Started = false;
    bool EmulationError = false;
    std::vector<int16_t> Samples;
};

// Plays a subtune through the plug-in's entry points the way the test host does, for a file the
// host cannot take.
Playback PlayThroughEntryPoints(const fs::path& tune, int32_t subtune, int seconds) {
    Playback playback;
    MachinePluginSession session;
    PluginHostInfo& host = session.Host;
    host.TuneLength = 0;
    if (session.Load(OSTREL_PLUGIN)) {
        session.Init();
        // The player takes the replay rate from the tune's information before preparing it;
        // here the first preparation tells it.
        session.Entries.InitTune(&session.Tune, tune.c_str(), subtune);
        host.ReplayRate = session.Tune.ReplayRate;
        playback.Started = session.Start(tune, subtune) == PluginSuccess;
        std::vector<int16_t> block(8820 / 2);
        for (int i = 0; playback.Started && i < seconds * 20; ++i) {
            session.Entries.FillSoundBuffer(block.data(), 8820);
            playback.Samples.insert(playback.Samples.end(), block.begin(), block.end());
            playback.EmulationError |= host.EmulationError != 0;
        }
        host.Playing = 0;
        session.Unload();
    }
    return playback;
}

// Tunes that play (at least partly) through the DMA sound.
bool UsesDmaSound(const std::string& name) {
    for (const char* dma :
         {"Damo__DMA_Deep_Blue", "EiA__DMA_Steps", "EiA__DMA_Talk_Talk_2_Main", "Griffon__DMA_STe_Folies",
          "VonDemus__DMA_Long_Time_No_STe", "Mad_Max__Bomber_STe", "Tao__TSD_The_Entrance"})
        if (name.rfind(dma, 0) == 0) return true;
    return false;
}

class SharedTune : public ::testing::TestWithParam<fs::path> {
  protected:
    void SetUp() override {
        Wav = fs::path(::testing::TempDir()) /
              ("sndh_tune_" + std::to_string(getpid()) + "_" + GetParam().stem().string() + ".wav");
    }
    void TearDown() override {
        std::error_code error;
        fs::remove(Wav, error);
    }
    Process Host(std::vector<std::string> options) {
        std::vector<std::string> arguments = {TIV_PLUGIN_HOST};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(OSTREL_PLUGIN);
        arguments.push_back(GetParam().string());
        return RunProgram(arguments);
    }
    fs::path Wav;
};

TEST_P(SharedTune, EverySubtunePlaysWithoutEmulationErrorAndIsNotSilent) {
    const Process info = Host({"--info"});
    if (info.Output.find("PluginGetTuneInfo: -2") != std::string::npos) {
        // The header reader takes files below 512 KB only; the player cannot list a larger
        // tune, but it plays once prepared.
        ASSERT_GE(fs::file_size(GetParam()), 0x80000u);
        const Playback playback = PlayThroughEntryPoints(GetParam(), 1, Seconds);
        ASSERT_TRUE(playback.Started);
        EXPECT_FALSE(playback.EmulationError);
        EXPECT_GT(Rms(playback.Samples, 2, Seconds), SilenceFloor);
        return;
    }
    ASSERT_EQ(info.Status, 0) << info.Output;
    const NumberInText count = NumberAfter(info.Output, "subtunes: ");
    ASSERT_GE(count.Value, 0) << info.Output;
    const int subtunes = int(count.Value);

    for (int subtune = 1; subtune <= subtunes; ++subtune) {
        SCOPED_TRACE("subtune " + std::to_string(subtune));
        const Process play = Host({"-s", std::to_string(subtune), "-t", std::to_string(Seconds), "--playtime",
                                   "0", "-o", Wav.string()});
        ASSERT_EQ(play.Status, 0) << play.Output;
        EXPECT_NE(play.Output.find("PluginInitTune 0 (success)"), std::string::npos) << play.Output;
        EXPECT_EQ(play.Output.find("emulation error"), std::string::npos) << play.Output;
        const std::vector<int16_t> samples = ReadWav(Wav);
        ASSERT_EQ(samples.size(), size_t(Seconds) * 44100 * 2);
        // Some subtunes are jingles of a few seconds; over the minute they still stand out.
        EXPECT_GT(Rms(samples, 2, Seconds), SilenceFloor);
    }

    if (UsesDmaSound(GetParam().filename().string())) {
        const Process play = Host({"-t", std::to_string(Seconds), "--playtime", "0", "--mute", "0", "--mute",
                                   "1", "--mute", "2", "-o", Wav.string()});
        ASSERT_EQ(play.Status, 0) << play.Output;
        EXPECT_GT(Rms(ReadWav(Wav), 2, Seconds), SilenceFloor) << "no DMA sound";
    }
}

INSTANTIATE_TEST_SUITE_P(Sndh, SharedTune, ::testing::ValuesIn(SharedSndhTunes(TIV_TESTDATA)),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                             std::string name = info.param.filename().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(SharedTunes, AreThere) {
    EXPECT_GE(SharedSndhTunes(TIV_TESTDATA).size(), 30u) << TIV_TESTDATA;
}

} // namespace

namespace {

// The playlist's playtime ends the tune with exactly one report, in the replay tick after more
// than playtime x rate ticks were counted.
TEST(SharedTunePlaytime, EndsWithOneReport) {
    const fs::path tune = fs::path(TIV_TESTDATA) / "sndh/plain/gwEm__4gEtful.sndh"; // 60 Hz
    const fs::path wav =
        fs::path(::testing::TempDir()) / ("sndh_playtime_" + std::to_string(getpid()) + ".wav");
    const Process play = RunProgram(
        {TIV_PLUGIN_HOST, "--playtime", "3", "-t", "10", "-o", wav.string(), OSTREL_PLUGIN, tune.string()});
    std::error_code error;
    fs::remove(wav, error);
    ASSERT_EQ(play.Status, 0) << play.Output;
    const NumberInText frames = NumberAfter(play.Output, "WM_TUNE_FINISHED after ", " frames");
    ASSERT_GE(frames.Value, 0) << play.Output;
    // Tick 182 (of 735 frames each) starts at frame 181 x 735; the host notices it after the
    // 2205-frame block that holds it.
    EXPECT_EQ(frames.Value, (181 * 735 / 2205 + 1) * 2205);
    EXPECT_EQ(play.Output.find("WM_TUNE_FINISHED", frames.Position + 1), std::string::npos) << play.Output;
}

} // namespace
