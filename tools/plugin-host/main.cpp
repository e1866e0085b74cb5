// tiv-plugin-host: plays one tune through a replay plug-in into a WAV file, the way the player
// drives its plug-ins, so that a plug-in can be tried and tested without the player.
//
// It fills the host record with the player's start values, resets the emulated machine, loads
// the plug-in and calls PluginInit, reads the tune's information with PluginGetTuneInfo,
// prepares the subtune with PluginInitTune and renders through PluginFillSoundBuffer in blocks
// of the player's size. Messages the plug-in posts to the main window are reported as they
// arrive.
#include "WavFile.h"

#include "machine/EmuMachine.h"
#include "platform/files/RegularFile.h"
#include "platform/win/AnsiText.h"
#include "platform/win/Module.h"
#include "platform/win/Window.h"
#include "plugins/common/PluginInterface.h"

#include <QApplication>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t FramesPerSecond = 44100;
constexpr uint32_t BytesPerFrame = 4;

struct Options {
    std::string Plugin;
    std::string Tune;
    std::string Output = "out.wav";
    std::optional<int32_t> Subtune;
    double Seconds = 10.0;
    uint32_t BlockBytes = 8820; // one buffer of the player's default waveOut ring
    std::optional<int32_t> Playtime;
    std::optional<int32_t> Rate;
    int32_t Speed = 1;
    int32_t Volume = 100;
    int32_t Separation = 50;
    int32_t FadeMs = 2000;
    uint16_t ShellVersion = HostShellVersion;
    std::vector<int> Mutes;
    bool UntilEnd = false;
    bool Gui = false;
    bool Config = false;
    bool InfoOnly = false;
};

void Usage() {
    std::fputs("usage: tiv-plugin-host [options] PLUGIN TUNE\n"
               "Plays TUNE through the plug-in library PLUGIN into a WAV file.\n"
               "  -o FILE         output file (default out.wav)\n"
               "  -s N            subtune, 1-based (default: as the player picks it)\n"
               "  -t SECONDS      length to render (default 10)\n"
               "  -b BYTES        bytes per PluginFillSoundBuffer call (default 8820)\n"
               "  --playtime S    playlist playtime in seconds (0: the tune ends by itself)\n"
               "  --rate HZ       replay rate instead of the tune's own\n"
               "  --speed N       replay calls per tick (default 1)\n"
               "  --volume P      master volume in percent (default 100)\n"
               "  --separation P  channel separation in percent (default 50)\n"
               "  --fade MS       fade-out at the end of the tune (default 2000)\n"
               "  --mute C        mute channel C (0-3); may be repeated\n"
               "  --until-end     stop once the tune has ended and faded out\n"
               "  --shell-version V  interface version the host announces (default 0x0100)\n"
               "  --gui           run with a widget application (develop windows, --config)\n"
               "  --config        show the plug-in's configuration dialog first (needs --gui)\n"
               "  --info          only print the plug-in's and the tune's information\n",
               stderr);
}

bool ParseInt(const char* text, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text, &end, 0);
    return end != text && *end == '\0';
}

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        auto integer = [&](long long low, long long high) -> std::optional<long long> {
            const char* text = value();
            long long number = 0;
            if (text == nullptr || !ParseInt(text, number) || number < low || number > high) {
                std::fprintf(stderr, "tiv-plugin-host: bad value for %s\n", arg.c_str());
                return std::nullopt;
            }
            return number;
        };
        if (arg == "-o") {
            const char* text = value();
            if (text == nullptr) return std::nullopt;
            options.Output = text;
        } else if (arg == "-t") {
            const char* text = value();
            char* end = nullptr;
            options.Seconds = text != nullptr ? std::strtod(text, &end) : -1.0;
            if (text == nullptr || *end != '\0' || options.Seconds < 0 || options.Seconds > 86400) {
                std::fputs("tiv-plugin-host: bad value for -t\n", stderr);
                return std::nullopt;
            }
        } else if (arg == "-s") {
            auto n = integer(1, 99);
            if (!n) return std::nullopt;
            options.Subtune = int32_t(*n);
        } else if (arg == "-b") {
            auto n = integer(4, MaxSoundBufferBytes);
            if (!n) return std::nullopt;
            options.BlockBytes = uint32_t(*n) & ~3u;
        } else if (arg == "--playtime") {
            auto n = integer(0, 3599);
            if (!n) return std::nullopt;
            options.Playtime = int32_t(*n);
        } else if (arg == "--rate") {
            auto n = integer(1, 1000);
            if (!n) return std::nullopt;
            options.Rate = int32_t(*n);
        } else if (arg == "--speed") {
            auto n = integer(1, 64);
            if (!n) return std::nullopt;
            options.Speed = int32_t(*n);
        } else if (arg == "--volume") {
            auto n = integer(0, 200);
            if (!n) return std::nullopt;
            options.Volume = int32_t(*n);
        } else if (arg == "--separation") {
            auto n = integer(0, 100);
            if (!n) return std::nullopt;
            options.Separation = int32_t(*n);
        } else if (arg == "--fade") {
            auto n = integer(0, 10000);
            if (!n) return std::nullopt;
            options.FadeMs = int32_t(*n);
        } else if (arg == "--mute") {
            auto n = integer(0, 3);
            if (!n) return std::nullopt;
            options.Mutes.push_back(int(*n));
        } else if (arg == "--shell-version") {
            auto n = integer(0, 0xFFFF);
            if (!n) return std::nullopt;
            options.ShellVersion = uint16_t(*n);
        } else if (arg == "--until-end") {
            options.UntilEnd = true;
        } else if (arg == "--gui") {
            options.Gui = true;
        } else if (arg == "--config") {
            options.Config = true;
        } else if (arg == "--info") {
            options.InfoOnly = true;
        } else if (arg == "-h" || arg == "--help") {
            return std::nullopt;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "tiv-plugin-host: unknown option %s\n", arg.c_str());
            return std::nullopt;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) return std::nullopt;
    options.Plugin = positional[0];
    options.Tune = positional[1];
    return options;
}

std::string Text(const char* field, size_t size) {
    return AnsiToUtf8(std::string(field, strnlen(field, size)));
}

void PrintPluginInfo(const PluginInfo& info) {
    std::printf("plugin: %s (version %X.%02X, %s)\n", Text(info.PluginName, sizeof info.PluginName).c_str(),
                info.PluginVersion >> 8, info.PluginVersion & 0xFF,
                Text(info.FileDate, sizeof info.FileDate).c_str());
    std::printf("extensions:");
    for (const auto& extension : info.Extensions) {
        if (extension[0] != '\0') std::printf(" %s", Text(extension, sizeof extension).c_str());
    }
    std::printf(
        "\nflags: default subtune %d, auto length %d, header editor %d, subtune times %d, channels %d\n",
        info.UseDefaultSubtune, info.AutoLength, info.HasHeaderEditor, info.HasSubtuneTimes,
        info.ChannelCount);
}

void PrintTuneInfo(const TuneInfo& tune) {
    std::printf(
        "title: %s\ncomposer: %s\nripper: %s\nconverter: %s\nyear: %s\n",
        Text(tune.Title, sizeof tune.Title).c_str(), Text(tune.Composer, sizeof tune.Composer).c_str(),
        Text(tune.Ripper, sizeof tune.Ripper).c_str(), Text(tune.Converter, sizeof tune.Converter).c_str(),
        Text(tune.Year, sizeof tune.Year).c_str());
    std::printf("subtunes: %d, default %d, replay rate %d\n", tune.SubtuneCount, tune.DefaultSubtune,
                tune.ReplayRate);
}

const char* ResultText(int32_t result) {
    switch (result) {
    case PluginSuccess:
        return "success";
    case PluginFileNotFound:
        return "the file could not be opened";
    case PluginFileTooLarge:
        return "the file does not fit";
    case PluginTagMissing:
        return "the format's tag is missing (the tune plays anyway)";
    case PluginInitFailed:
        return "the replay routine's initialisation failed";
    default:
        return "unknown result";
    }
}

// The plug-ins tell a folder, pipe, device or empty file only by their result codes: say which.
void ExplainRefusal(const std::string& path) {
    if (const RegularFile file(path); !file)
        std::printf("%s %s\n", path.c_str(), FileRefusalText(file.Refusal()));
}

// The playlist's playtime rule: seconds of the entry, 0 when the tune ends by itself.
int32_t EntrySeconds(const Options& options, const PluginInfo& plugin, const TuneInfo& tune,
                     int32_t subtune) {
    constexpr int32_t DefaultPlaytime = 180;
    if (options.Playtime) return *options.Playtime;
    const int32_t known = subtune >= 1 && subtune <= 99 ? tune.SubtuneTimes[subtune] : 0;
    if (plugin.AutoLength) return known;
    if (plugin.HasSubtuneTimes) return known != 0 ? known : DefaultPlaytime;
    return DefaultPlaytime;
}

template <class T>
T Load(T& field) {
    return std::atomic_ref<T>(field).load();
}
template <class T, class U>
void Store(T& field, U value) {
    std::atomic_ref<T>(field).store(static_cast<T>(value));
}

int Run(const Options& options) {
    std::unique_ptr<QApplication> application;
    static int argc = 1;
    static char name[] = "tiv-plugin-host";
    static char* argv[] = {name, nullptr};
    if (options.Gui) application = std::make_unique<QApplication>(argc, argv);

    // The host record, as the player's main window sets it up before loading its plug-ins.
    PluginHostInfo host{};
    const float tuneEndFadeStep = options.FadeMs == 0 ? 1.0f : 1.0f / (float(options.FadeMs) * 44.1f);
    auto machine = std::make_unique<EmuMachine>();
    HWND mainWindow = CreateWindowHandle();
    host.ShellVersion = options.ShellVersion;
    host.MainWindow = mainWindow;
    host.Machine = machine.get();
    host.TuneLength = 0xFFFFFF;
    host.ReplayRate = 50;
    host.FadeInStep = 1.0f;
    host.FadeOutStep = tuneEndFadeStep;
    machine->AttachHost(&host);
    machine->ResetMachine();
    host.StereoMix = float(100 - options.Separation) * 0.005f;
    host.MasterVolume = float(options.Volume) * 0.01f;
    host.PlayCallsPerTick = options.Speed;

    HMODULE module = LoadLibrary(options.Plugin);
    if (module == nullptr) {
        std::fprintf(stderr, "tiv-plugin-host: cannot load %s\n", options.Plugin.c_str());
        DestroyWindowHandle(mainWindow);
        return 2;
    }
    const PluginEntryPoints entries = ResolvePluginEntryPoints(module);
    if (entries.Init == nullptr || entries.GetTuneInfo == nullptr || entries.InitTune == nullptr ||
        entries.FillSoundBuffer == nullptr) {
        std::fprintf(stderr, "tiv-plugin-host: %s lacks plug-in entry points\n", options.Plugin.c_str());
        FreeLibrary(module);
        DestroyWindowHandle(mainWindow);
        return 2;
    }

    PluginInfo plugin{};
    plugin.ModuleHandle = module;
    entries.Init(&host, &plugin);
    PrintPluginInfo(plugin);
    if (options.Config && application && entries.Config != nullptr) entries.Config(&plugin);

    int status = 0;
    TuneInfo scratch{};
    const int32_t infoResult = entries.GetTuneInfo(&scratch, options.Tune.c_str());
    if (infoResult != PluginSuccess) {
        std::printf("PluginGetTuneInfo: %d (%s)\n", infoResult, ResultText(infoResult));
        ExplainRefusal(options.Tune);
        status = 3;
    } else {
        PrintTuneInfo(scratch);
    }

    if (status == 0 && !options.InfoOnly) {
        const int32_t subtune = options.Subtune            ? *options.Subtune
                                : plugin.UseDefaultSubtune ? scratch.DefaultSubtune
                                                           : 1;
        const int32_t rate = options.Rate ? *options.Rate : scratch.ReplayRate > 0 ? scratch.ReplayRate : 50;
        const int32_t seconds = EntrySeconds(options, plugin, scratch, subtune);
        const int32_t length = (seconds * rate) & 0xFFFFFF;

        // Starting a tune: playback stopped, the entry's length and rate set, then PluginInitTune.
        Store(host.Playing, 0);
        Store(host.TuneLength, length);
        Store(host.ReplayRate, rate);
        Store(host.FadeOutStep, 1.0f);
        TuneInfo current{};
        current.SubtuneCount = 1;
        current.DefaultSubtune = 1;
        current.ReplayRate = 50;
        const int32_t initResult = entries.InitTune(&current, options.Tune.c_str(), subtune);
        std::printf("subtune %d, replay rate %d, length %d ticks: PluginInitTune %d (%s)\n", subtune, rate,
                    length, initResult, ResultText(initResult));
        if (initResult != PluginSuccess && initResult != PluginTagMissing) status = 3;
        for (int channel : options.Mutes) Store(host.ChannelMute[channel], 1);
        Store(host.FadeOutStep, tuneEndFadeStep);
        if (status == 0) Store(host.Playing, 1);

        WavFile wav;
        if (status == 0 && !wav.Open(options.Output)) {
            std::fprintf(stderr, "tiv-plugin-host: cannot write %s\n", options.Output.c_str());
            status = 4;
        }
        const uint64_t totalBytes = uint64_t(options.Seconds * FramesPerSecond + 0.5) * BytesPerFrame;
        uint64_t written = 0;
        bool ended = false;
        std::vector<int16_t> block(options.BlockBytes / 2);
        while (status == 0 && written < totalBytes) {
            const uint32_t bytes = uint32_t(std::min<uint64_t>(options.BlockBytes, totalBytes - written));
            const bool render = Load(host.Playing) == 1 || Load(host.FadeLevel) > 0.0f;
            if (render)
                entries.FillSoundBuffer(block.data(), bytes);
            else
                std::fill(block.begin(), block.end(), int16_t(0));
            wav.Write(block.data(), bytes);
            written += bytes;
            if (!render && ended) break;

            for (const PostedMessage& message : TakePostedMessages(mainWindow)) {
                if (message.Message != WM_TUNE_FINISHED) continue;
                std::printf("WM_TUNE_FINISHED after %llu frames (elapsed %d s)\n",
                            static_cast<unsigned long long>(written / BytesPerFrame), Load(host.ElapsedTime));
                if (options.UntilEnd && !ended) {
                    // The player fades the tune out and moves on.
                    ended = true;
                    Store(host.FadeOutStep, tuneEndFadeStep);
                    Store(host.Playing, 0);
                }
            }
            if (Load(host.EmulationError) != 0) {
                std::printf("emulation error after %llu frames: sound emulation stopped\n",
                            static_cast<unsigned long long>(written / BytesPerFrame));
                Store(host.EmulationError, 0);
                ended = true;
            }
            if (ended && Load(host.FadeLevel) <= 0.0f) break;
        }
        if (status == 0) {
            if (!wav.Close()) {
                std::fprintf(stderr, "tiv-plugin-host: cannot write %s\n", options.Output.c_str());
                status = 4;
            }
            std::printf("wrote %llu frames to %s (elapsed %d s)\n",
                        static_cast<unsigned long long>(written / BytesPerFrame), options.Output.c_str(),
                        Load(host.ElapsedTime));
        }
    }

    // The player frees its plug-ins when its main window closes.
    Store(host.Playing, 0);
    FreeLibrary(module);
    DestroyWindowHandle(mainWindow);
    std::fflush(stdout);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        Usage();
        return 1;
    }
    return Run(*options);
}
