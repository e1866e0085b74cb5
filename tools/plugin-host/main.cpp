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
#include "platform/win/SharedField.h"
#include "platform/win/Window.h"
#include "plugins/common/HostRecordReports.h"
#include "plugins/common/PluginInterface.h"
#include "plugins/common/PluginResultText.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The output is 16-bit stereo, so a frame is two samples of two bytes; Render turns seconds into
// bytes with these, e.g. 10 s is 441000 frames or 1764000 bytes.
constexpr uint32_t FramesPerSecond = 44100;
constexpr uint32_t BytesPerFrame = 4;

// Settings from the command line; an empty optional means the tune or plug-in decides (subtune,
// rate, playtime), and the plain defaults are what the host uses when an option is absent.
struct Options {
    std::string Plugin;
    std::string Tune;
    std::string Output = "out.wav";
    std::optional<int32_t> Subtune;
    double Seconds = 10.0;
    // 8820 bytes are 2205 frames, one twentieth of a second at 44100 Hz.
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

// Base 0 accepts decimal, 0x hex and leading-zero octal ("010" is 8); false on empty text or any
// trailing character. An overflowing number is clamped by strtoll, which every range check in
// ParseOptions then rejects.
bool ParseInt(const char* text, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text, &end, 0);
    return end != text && *end == '\0';
}

// Options and the two positional arguments may come in any order; a repeated option overwrites the
// earlier one, except --mute, which adds a channel. Any nullopt return, including -h, makes main
// print the usage and exit with 1.
std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advances i past the value so that it is not taken as a positional argument; null when
        // the option is the last argument.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        // Reads the option's value and checks it against [low, high], naming the option on stderr
        // when it is missing, malformed or out of range.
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
            // A missing file name prints no message of its own, only the usage.
            if (text == nullptr) return std::nullopt;
            options.Output = text;
        } else if (arg == "-t") {
            const char* text = value();
            char* end = nullptr;
            // A missing value becomes -1 so that the range check below rejects it; strtod also
            // accepts forms such as "1e2", and 0 is allowed and renders nothing.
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
            // Rounded down to a whole number of stereo frames: -b 8822 gives 8820, and 4 to 7 give
            // 4.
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
    // Exactly two positional arguments: the plug-in first, then the tune.
    if (positional.size() != 2) return std::nullopt;
    options.Plugin = positional[0];
    options.Tune = positional[1];
    return options;
}

// The plug-in's text fields are fixed-size arrays that need not end in a zero; strnlen stops at
// the array's end before the ANSI text is converted to UTF-8.
std::string Text(const char* field, size_t size) {
    return AnsiToUtf8(std::string(field, strnlen(field, size)));
}

void PrintPluginInfo(const PluginInfo& info) {
    // The version's high byte is printed as the major part and its low byte as two hex digits:
    // 0x0105 prints as 1.05.
    std::printf("plugin: %s (version %X.%02X, %s)\n", Text(info.PluginName, sizeof info.PluginName).c_str(),
                info.PluginVersion >> 8, info.PluginVersion & 0xFF,
                Text(info.FileDate, sizeof info.FileDate).c_str());
    std::printf("extensions:");
    for (const auto& extension : info.Extensions) {
        // Empty extension slots are skipped.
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

// The plug-ins tell a folder, pipe, device or empty file only by their result codes: say which.
void ExplainRefusal(const std::string& path) {
    // Prints only when the path is not a regular file, adding the reason after the plug-in's own
    // result.
    if (const RegularFile file(path); !file)
        std::printf("%s %s\n", path.c_str(), FileRefusalText(file.Refusal()));
}

// The result in words; PluginFileTooLarge as it means for this plug-in and file.
std::string ResultText(int32_t result, const PluginInfo& plugin, TuneCall call, const std::string& path) {
    switch (result) {
    case PluginSuccess:
        return "success";
    case PluginFileNotFound:
        return "the file could not be opened";
    case PluginFileTooLarge:
        // This code's meaning depends on the plug-in, the call and the file, so its text is built
        // from all three.
        return PluginFileTooLargeText(plugin, call, path);
    case PluginTagMissing:
        return "the format's tag is missing (the tune plays anyway)";
    case PluginInitFailed:
        return "the replay routine's initialisation failed";
    default:
        return "unknown result";
    }
}

// The playlist's playtime rule: seconds of the entry, 0 when the tune ends by itself.
int32_t EntrySeconds(const Options& options, const PluginInfo& plugin, const TuneInfo& tune,
                     int32_t subtune) {
    constexpr int32_t DefaultPlaytime = 180;
    // --playtime overrides everything, 0 included.
    if (options.Playtime) return *options.Playtime;
    // Subtunes outside 1 to 99 count as having no known time.
    const int32_t known = subtune >= 1 && subtune <= 99 ? tune.SubtuneTimes[subtune] : 0;
    // A plug-in that finds lengths itself gets the known time, and 0 when none is known, so the
    // tune ends by itself.
    if (plugin.AutoLength) return known;
    // Only with listed subtune times does an unknown time fall back to the default.
    if (plugin.HasSubtuneTimes) return known != 0 ? known : DefaultPlaytime;
    return DefaultPlaytime;
}

// The host record, as the player's main window sets it up before loading its plug-ins.
void SetUpHost(PluginHostInfo& host, HostRecordReports& reports, const Options& options, HWND mainWindow,
               EmuMachine& machine, float tuneEndFadeStep) {
    host.ShellVersion = options.ShellVersion;
    host.MainWindow = mainWindow;
    host.Machine = &machine;
    // The largest 24-bit length, in force until StartTune sets the entry's own.
    host.TuneLength = 0xFFFFFF;
    // The host's start rate until StartTune sets the tune's rate.
    host.ReplayRate = 50;
    host.FadeInStep = 1.0f;
    host.FadeOutStep = tuneEndFadeStep;
    machine.AttachHost(&reports);
    machine.ResetMachine();
    // Separation 50 gives a mix of 0.25, 100 gives 0 and 0 gives 0.5.
    host.StereoMix = float(100 - options.Separation) * 0.005f;
    // Percent to gain: 100 gives 1.0, 200 gives 2.0.
    host.MasterVolume = float(options.Volume) * 0.01f;
    host.PlayCallsPerTick = options.Speed;
}

// The plug-in library with its entry points, freed when it goes.
class LoadedPlugin {
  public:
    explicit LoadedPlugin(const std::string& path) : Module(LoadLibrary(path)) {
        if (Module != nullptr) Entries = ResolvePluginEntryPoints(Module);
    }
    ~LoadedPlugin() {
        if (Module != nullptr) FreeLibrary(Module);
    }
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    // The four calls the host makes unconditionally; Config and HeaderEdit are optional and
    // checked where used.
    bool Complete() const {
        return Entries.Init != nullptr && Entries.GetTuneInfo != nullptr && Entries.InitTune != nullptr &&
               Entries.FillSoundBuffer != nullptr;
    }

    HMODULE Module;
    PluginEntryPoints Entries;
};

// Starting a tune: playback stopped (nothing renders here meanwhile), the entry's length and
// rate set, then PluginInitTune and the mutes; Playing is set once the tune is ready. 0, or the
// exit status.
int StartTune(const Options& options, const LoadedPlugin& plugin, const PluginInfo& info,
              const TuneInfo& tune, PluginHostInfo& host, float tuneEndFadeStep) {
    // -s first, then the tune's default when the plug-in asks for it, else subtune 1.
    const int32_t subtune = options.Subtune          ? *options.Subtune
                            : info.UseDefaultSubtune ? tune.DefaultSubtune
                                                     : 1;
    // A tune that reports no positive rate plays at 50 Hz.
    const int32_t rate = options.Rate ? *options.Rate : tune.ReplayRate > 0 ? tune.ReplayRate : 50;
    const int32_t seconds = EntrySeconds(options, info, tune, subtune);
    // Ticks of the replay rate: 180 s at 50 Hz is 9000; 0 seconds gives 0, a tune that ends by
    // itself. The parser's limits (3599 s, 1000 Hz) stay below 0xFFFFFF, so the mask never cuts.
    const int32_t length = (seconds * rate) & 0xFFFFFF;

    StoreShared(host.Playing, 0);
    StoreShared(host.TuneLength, length);
    StoreShared(host.ReplayRate, rate);
    // While the tune is prepared the fade step is 1.0, the step a fade of 0 ms also gives; the
    // configured step is restored below once InitTune has returned.
    StoreShared(host.FadeOutStep, 1.0f);
    // A fresh record with start values, not the one filled by PluginGetTuneInfo, so the
    // information printed before is left as it was.
    TuneInfo current{};
    current.SubtuneCount = 1;
    current.DefaultSubtune = 1;
    current.ReplayRate = 50;
    const int32_t result = plugin.Entries.InitTune(&current, options.Tune.c_str(), subtune);
    std::printf("subtune %d, replay rate %d, length %d ticks: PluginInitTune %d (%s)\n", subtune, rate,
                length, result, ResultText(result, info, TuneCall::InitTune, options.Tune).c_str());
    // A missing tag still plays; every other failure is exit status 3, and Playing stays 0.
    const int status = result != PluginSuccess && result != PluginTagMissing ? 3 : 0;
    // Mutes are set after InitTune and before Playing, with channels 0 to 3 as the parser allows.
    for (int channel : options.Mutes) StoreShared(host.ChannelMute[channel], 1);
    StoreShared(host.FadeOutStep, tuneEndFadeStep);
    if (status == 0) StoreShared(host.Playing, 1);
    return status;
}

// How far rendering has got.
struct Playback {
    // Counts every block written, silent ones included, so Written / 4 is the frame position in
    // the WAV file.
    uint64_t Written = 0; // bytes
    bool Ended = false;   // the tune has ended (with --until-end) or the emulation stopped
};

// Handles what the plug-in and the machine reported during the last block.
void TakeReports(const Options& options, HWND mainWindow, PluginHostInfo& host, float tuneEndFadeStep,
                 Playback& playback) {
    const auto frames = static_cast<unsigned long long>(playback.Written / BytesPerFrame);
    // Only the tune-end message is acted on; any other posted message is taken and dropped.
    for (const PostedMessage& message : TakePostedMessages(mainWindow)) {
        if (message.Message != WM_TUNE_FINISHED) continue;
        std::printf("WM_TUNE_FINISHED after %llu frames (elapsed %d s)\n", frames,
                    LoadShared(host.ElapsedTime));
        // Without --until-end the end is only reported and rendering runs until the time is up;
        // Ended keeps a repeated report from starting the fade again.
        if (options.UntilEnd && !playback.Ended) {
            // The player fades the tune out and moves on.
            playback.Ended = true;
            // The step is stored before Playing goes to 0, so the fade starts with the chosen
            // length.
            StoreShared(host.FadeOutStep, tuneEndFadeStep);
            StoreShared(host.Playing, 0);
        }
    }
    if (LoadShared(host.EmulationError) != 0) {
        std::printf("emulation error after %llu frames: sound emulation stopped\n", frames);
        // Cleared after it is reported, so an error is printed once.
        StoreShared(host.EmulationError, 0);
        playback.Ended = true;
    }
}

// Renders blocks of the player's size into the WAV file until the time is up, or once the tune
// has ended until it has faded out: the plug-in while it plays or fades, silence after that. 0,
// or the exit status.
int Render(const Options& options, const LoadedPlugin& plugin, HWND mainWindow, PluginHostInfo& host,
           float tuneEndFadeStep) {
    WavFile wav;
    if (!wav.Open(options.Output)) {
        std::fprintf(stderr, "tiv-plugin-host: cannot write %s\n", options.Output.c_str());
        return 4;
    }
    // Seconds to frames rounded to the nearest frame, then to bytes; -t 0.00001 gives 0.441
    // frames, rounded to none.
    const uint64_t totalBytes = uint64_t(options.Seconds * FramesPerSecond + 0.5) * BytesPerFrame;
    Playback playback;
    std::vector<int16_t> block(options.BlockBytes / 2);
    while (playback.Written < totalBytes) {
        // The last block may be short: -t 0.12 gives 5292 frames or 21168 bytes, written as 8820,
        // 8820 and 3528.
        const uint32_t bytes =
            uint32_t(std::min<uint64_t>(options.BlockBytes, totalBytes - playback.Written));
        // The plug-in renders while playing and while a fade has not reached zero; after that the
        // host writes silence itself.
        const bool render = LoadShared(host.Playing) == 1 || LoadShared(host.FadeLevel) > 0.0f;
        if (render)
            plugin.Entries.FillSoundBuffer(block.data(), bytes);
        else
            std::fill(block.begin(), block.end(), int16_t(0));
        wav.Write(block.data(), bytes);
        playback.Written += bytes;
        // Once ended and silent, this last silent block is kept and rendering stops.
        if (!render && playback.Ended) break;
        TakeReports(options, mainWindow, host, tuneEndFadeStep, playback);
        // Checked after the reports, so a tune whose fade ends in this block stops here without a
        // silent block.
        if (playback.Ended && LoadShared(host.FadeLevel) <= 0.0f) break;
    }
    // Per-block write results are not checked here: WavFile remembers any failed write, and Close
    // reports it with its own header and close failures.
    const bool closed = wav.Close();
    if (!closed) std::fprintf(stderr, "tiv-plugin-host: cannot write %s\n", options.Output.c_str());
    std::printf("wrote %llu frames to %s (elapsed %d s)\n",
                static_cast<unsigned long long>(playback.Written / BytesPerFrame), options.Output.c_str(),
                LoadShared(host.ElapsedTime));
    return closed ? 0 : 4;
}

// Initialises the plug-in, reads the tune's information and, unless only that is asked for,
// plays the tune into the WAV file. The exit status.
int PlayWith(const Options& options, const LoadedPlugin& plugin, HWND mainWindow, PluginHostInfo& host,
             float tuneEndFadeStep, bool widgets) {
    PluginInfo info{};
    // The module handle is filled in before PluginInit is called.
    info.ModuleHandle = plugin.Module;
    plugin.Entries.Init(&host, &info);
    PrintPluginInfo(info);
    // The dialog opens only with --config, a running widget application and a plug-in that has a
    // Config entry.
    if (options.Config && widgets && plugin.Entries.Config != nullptr) plugin.Entries.Config(&info);

    TuneInfo tune{};
    const int32_t infoResult = plugin.Entries.GetTuneInfo(&tune, options.Tune.c_str());
    if (infoResult != PluginSuccess) {
        std::printf("PluginGetTuneInfo: %d (%s)\n", infoResult,
                    ResultText(infoResult, info, TuneCall::GetTuneInfo, options.Tune).c_str());
        // Printed after the plug-in's own code, to tell what kind of path it refused.
        ExplainRefusal(options.Tune);
        return 3;
    }
    PrintTuneInfo(tune);
    // --info ends here: no tune is started and no WAV file is written.
    if (options.InfoOnly) return 0;
    const int status = StartTune(options, plugin, info, tune, host, tuneEndFadeStep);
    if (status != 0) return status;
    return Render(options, plugin, mainWindow, host, tuneEndFadeStep);
}

// The widget application of --gui, from tiv-plugin-host-widgets.so beside the program; the
// library stays loaded, as the toolkit it brings in does.
class WidgetApplication {
  public:
    WidgetApplication() {
        const std::string program = GetModuleFileName(GetModuleHandle(nullptr));
        // The library sits in the program's own folder: /opt/tiv/tiv-plugin-host looks for
        // /opt/tiv/tiv-plugin-host-widgets.so. A load failure leaves Application null, so PlayWith
        // runs without widgets.
        const std::string library = program.substr(0, program.rfind('/') + 1) + "tiv-plugin-host-widgets.so";
        void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (module == nullptr) {
            std::fprintf(stderr, "tiv-plugin-host: cannot load %s\n", library.c_str());
            return;
        }
        End = reinterpret_cast<void (*)(void*)>(dlsym(module, "TivHostEndWidgets"));
        auto start = reinterpret_cast<void* (*)()>(dlsym(module, "TivHostStartWidgets"));
        // Both exports are needed, so that whenever an application exists the destructor has End
        // to free it with.
        if (start != nullptr && End != nullptr) Application = start();
    }
    ~WidgetApplication() {
        if (Application != nullptr) End(Application);
    }
    WidgetApplication(const WidgetApplication&) = delete;
    WidgetApplication& operator=(const WidgetApplication&) = delete;

    void* Application = nullptr;

  private:
    void (*End)(void*) = nullptr;
};

int Run(const Options& options) {
    // Declared first, so it is destroyed last, after the plug-in is freed and the window
    // destroyed.
    std::optional<WidgetApplication> application;
    if (options.Gui) application.emplace();

    PluginHostInfo host{};
    // The step is per frame: 2000 ms is 88200 frames, a step of about 1/88200; 0 ms gives 1.0, no
    // fade.
    const float tuneEndFadeStep = options.FadeMs == 0 ? 1.0f : 1.0f / (float(options.FadeMs) * 44.1f);
    auto machine = std::make_unique<EmuMachine>();
    HWND mainWindow = CreateWindowHandle();
    HostRecordReports reports(host);
    SetUpHost(host, reports, options, mainWindow, *machine, tuneEndFadeStep);

    // Stays 2 when the plug-in cannot be loaded or lacks one of its required entry points.
    int status = 2;
    {
        const LoadedPlugin plugin(options.Plugin);
        if (plugin.Module == nullptr)
            std::fprintf(stderr, "tiv-plugin-host: cannot load %s\n", options.Plugin.c_str());
        else if (!plugin.Complete())
            std::fprintf(stderr, "tiv-plugin-host: %s lacks plug-in entry points\n", options.Plugin.c_str());
        else
            status = PlayWith(options, plugin, mainWindow, host, tuneEndFadeStep,
                              application && application->Application != nullptr);
        // The player frees its plug-ins when its main window closes.
        StoreShared(host.Playing, 0);
    }
    DestroyWindowHandle(mainWindow);
    std::fflush(stdout);
    return status;
}

} // namespace

// Exit status: 1 for bad arguments or help, 2 when the plug-in cannot be used, 3 when it refuses
// the tune, 4 when the WAV file fails, 0 otherwise.
int main(int argc, char** argv) {
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        Usage();
        return 1;
    }
    return Run(*options);
}
