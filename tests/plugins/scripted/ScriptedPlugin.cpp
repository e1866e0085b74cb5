// A plug-in built from the frame alone, for the frame's and the test host's tests.
//
// Its "tunes" are small text scripts:
//
//     TIVSCRIPT                  tag line; without it the tune still plays (PluginTagMissing)
//     title|composer|ripper|converter|year <text>
//     subtunes <n>               default 1
//     default <n>                default subtune, default 1
//     rate <ticks per second>    default 50
//     time <subtune> <seconds>   SubtuneTimes entry
//     step <subtune> <value>     the subtune's ramp step, default the subtune number
//     end <subtune> <ticks>      the subtune ends by itself after that many ticks
//     filter <cutoff %> <resonance %>   run the frame's output filter over the output
//     context                    put the file name of the resource context into Converter
//
// The renderer plays a ramp: frame n of a subtune with step s has the left sample
// int16(n * s) and the right sample -int16(n * s), both 16-bit wrapped, times MasterVolume and
// FadeLevel. Replay ticks follow the host's ReplayRate and PlayCallsPerTick; the end of the
// tune is reported the way the format plug-ins report it.
#include "plugins/common/OutputFilter.h"
#include "plugins/common/TuneFile.h"
#include "plugins/common/PluginFormat.h"

#include "platform/win/Resources.h"
#include "plugins/common/PluginDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#ifndef SCRIPTED_VARIANT
// Variant 1 is built unless another is set. Variant 8 changes the name, channel count, extensions
// and develop magic, and leaves default subtune, auto length and subtune times at their
// PluginDescription defaults.
#define SCRIPTED_VARIANT 1
#endif

// The develop window, made by the plug-in's dialog library (ScriptedDialogs.cpp).
TIV_DIALOG_EXPORT QWidget* TivCreateScriptedDevelopWindow();

namespace {

constexpr uint16_t ScriptedDevelopMagic = SCRIPTED_VARIANT == 8 ? 0x7A58 : 0x7A51;
// Scripts over 64 KiB are refused as too large; a script of exactly 65536 bytes is still read.
constexpr size_t MaxScriptBytes = 65536;

PluginDescription MakeDescription() {
    PluginDescription description;
#if SCRIPTED_VARIANT == 8
    description.Name = "Scripted Replay Eight";
    description.ChannelCount = 4;
    description.Extensions = {"scr", "script", "s1", "s2", "s3", "s4", "s5", "elevenchars"};
#else
    description.Name = "Scripted Replay";
    description.UseDefaultSubtune = 1;
    description.AutoLength = 1;
    description.HasSubtuneTimes = 1;
    description.ChannelCount = 2;
    description.Extensions = {"tvs"};
#endif
    description.DevelopMagic = ScriptedDevelopMagic;
    return description;
}

// A parsed script. Times, Steps and Ends map a subtune number to its seconds, its ramp step and
// its own end in ticks.
struct Script {
    bool Tagged = false;
    std::map<std::string, std::string> Texts;
    int32_t Subtunes = 1;
    int32_t DefaultSubtune = 1;
    int32_t Rate = 50;
    std::map<int32_t, int32_t> Times, Steps, Ends;
    bool ShowContext = false;
    bool Filter = false;
    float Cutoff = 0.0f;
    float Resonance = 0.0f;
};

// Parses every line even when the tag is missing, so an untagged script still yields full tune
// information; the missing tag shows only in the result.
int32_t ReadScript(const char* path, Script& script) {
    const RegularFile file(path);
    if (!file) return RefusedTuneResult(file);
    if (file.Size() > MaxScriptBytes) return PluginFileTooLarge;
    std::string content(size_t(file.Size()), '\0');
    if (!file.ReadAll(content.data())) return PluginFileNotFound;
    std::istringstream lines(content);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        // Strips a trailing carriage return, so scripts with CRLF line ends parse the same way.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only the first line can tag the script; TIVSCRIPT on any later line is just an unknown
        // key.
        if (first && line == "TIVSCRIPT") script.Tagged = true;
        first = false;
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "title" || key == "composer" || key == "ripper" || key == "converter" || key == "year") {
            std::string text;
            std::getline(words >> std::ws, text);
            script.Texts[key] = text;
        } else if (key == "subtunes") {
            // A non-numeric count reads as 0, which the clamp below turns into 1.
            words >> script.Subtunes;
        } else if (key == "default") {
            words >> script.DefaultSubtune;
        } else if (key == "rate") {
            words >> script.Rate;
        } else if (key == "time" || key == "step" || key == "end") {
            int32_t subtune = 0, value = 0;
            words >> subtune >> value;
            auto& table = key == "time" ? script.Times : key == "step" ? script.Steps : script.Ends;
            // A repeated line for the same subtune overwrites the earlier value.
            table[subtune] = value;
        } else if (key == "context") {
            script.ShowContext = true;
        } else if (key == "filter") {
            int32_t cutoff = 0, resonance = 0;
            words >> cutoff >> resonance;
            script.Filter = true;
            // Percentages become fractions: filter 50 20 gives cutoff 0.5 and resonance 0.2.
            script.Cutoff = static_cast<float>(cutoff) * 0.01f;
            script.Resonance = static_cast<float>(resonance) * 0.01f;
        }
    }
    script.Subtunes = std::clamp(script.Subtunes, 1, 99);
    // Clamped after Subtunes, so subtunes 3 with default 7 gives default 3.
    script.DefaultSubtune = std::clamp(script.DefaultSubtune, 1, script.Subtunes);
    script.Rate = std::max(script.Rate, 1);
    return script.Tagged ? PluginSuccess : PluginTagMissing;
}

void FillTuneInfo(const Script& script, TuneInfo& info) {
    // Zeroes the whole field and copies at most 127 bytes, so a text of any length stays
    // terminated; a key the script lacks leaves the field empty.
    auto copy = [&](char(&field)[128], const char* key) {
        std::memset(field, 0, sizeof field);
        auto text = script.Texts.find(key);
        if (text != script.Texts.end()) std::strncpy(field, text->second.c_str(), sizeof field - 1);
    };
    copy(info.Title, "title");
    copy(info.Composer, "composer");
    copy(info.Ripper, "ripper");
    copy(info.Converter, "converter");
    copy(info.Year, "year");
    if (script.ShowContext) {
        // Without a '/' in the module path, find_last_of returns npos, and npos + 1 wraps to 0, so
        // the whole name is kept.
        const std::string module = GetModuleFileName(AfxGetResourceHandle());
        std::strncpy(info.Converter, module.substr(module.find_last_of('/') + 1).c_str(),
                     sizeof info.Converter - 1);
    }
    info.SubtuneCount = script.Subtunes;
    info.DefaultSubtune = script.DefaultSubtune;
    info.ReplayRate = script.Rate;
    std::memset(info.SubtuneTimes, 0, sizeof info.SubtuneTimes);
    for (auto [subtune, seconds] : script.Times) {
        // SubtuneTimes is indexed by subtune number; entries for numbers outside 1..99 are
        // dropped.
        if (subtune >= 1 && subtune <= 99) info.SubtuneTimes[subtune] = static_cast<uint16_t>(seconds);
    }
}

class ScriptedPlugin final : public FormatPlugin {
  public:
    const PluginDescription& Description() const override { return Info; }

    int32_t GetTuneInfo(TuneInfo& info, const char* path) override {
        Script script;
        const int32_t result = ReadScript(path, script);
        // Only an unreadable or oversized file fails; a script without its tag still returns full
        // information with success.
        if (result == PluginFileNotFound || result == PluginFileTooLarge) return result;
        FillTuneInfo(script, info);
        return PluginSuccess;
    }

    int32_t InitTune(TuneInfo& info, const char* path, int32_t subtune) override {
        PluginHostInfo* host = HostInfo();
        if (host == nullptr) return PluginInitFailed;
        Script script;
        const int32_t result = ReadScript(path, script);
        if (result == PluginFileNotFound || result == PluginFileTooLarge) return result;
        FillTuneInfo(script, info);
        // A request out of range plays the nearest subtune: 0 plays 1, and 9 in a script of 3
        // subtunes plays 3.
        subtune = std::clamp(subtune, 1, script.Subtunes);
        auto step = script.Steps.find(subtune);
        Step =
            step != script.Steps.end() ? static_cast<uint32_t>(step->second) : static_cast<uint32_t>(subtune);
        auto end = script.Ends.find(subtune);
        // -1 means the subtune has no end of its own, so the own-end test in RunTick never fires.
        EndTicks = end != script.Ends.end() ? end->second : -1;
        // Ticks follow the host's replay rate; the script's rate line only reaches the tune
        // information.
        TickRate = std::max(host->ReplayRate, 1);
        Filter = script.Filter;
        for (OutputFilter* filter : {&Left, &Right}) {
            filter->SetCutoff(script.Cutoff);
            filter->SetResonance(script.Resonance);
            filter->Reset();
        }
        Frame = 0;
        FrameInTick = 0;
        TickCount = 0;
        TickOfSecond = 0;
        StoreShared(host->ElapsedTime, 0);
        StoreShared(host->TuneReady, 1);
        // The tune is fully set up even when result reports the missing tag, so the host can still
        // play it.
        return result;
    }

    void Render(int16_t* buffer, uint32_t bytes) override {
        PluginHostInfo* host = HostInfo();
        if (host == nullptr) return;
        const uint32_t frames = bytes / 4;
        // Whole frames per tick: 50 ticks a second gives 882 and 60 gives 735, while any rate
        // above 44100 gives 1.
        const int32_t framesPerTick = std::max(44100 / TickRate, 1);
        float fade = LoadShared(host->FadeLevel);
        for (uint32_t i = 0; i < frames; ++i) {
            // A tick runs before the first frame of each tick, so the first Render call after
            // InitTune starts with tick 0.
            if (FrameInTick == 0) RunTick(*host);
            if (++FrameInTick >= framesPerTick) FrameInTick = 0;

            // The fade moves one step per frame, toward full while playing and toward silence
            // otherwise; a step of 1.0 completes either in a single frame.
            if (LoadShared(host->Playing) == 1)
                fade = std::min(fade + LoadShared(host->FadeInStep), 1.0f);
            else
                fade = std::max(fade - LoadShared(host->FadeOutStep), 0.0f);
            StoreShared(host->FadeLevel, fade);

            // Frame * Step wraps modulo 2^32 and the cast keeps the low 16 bits: frame 40000 at
            // step 3 gives 120000, which becomes -11072.
            const auto ramp = static_cast<int16_t>(static_cast<uint16_t>(Frame * Step));
            // Negated through int32 and back, so -32768 stays -32768 instead of overflowing.
            const auto negated = static_cast<int16_t>(static_cast<uint16_t>(-static_cast<int32_t>(ramp)));
            const float gain = LoadShared(host->MasterVolume) * fade;
            buffer[2 * i] = LoadShared(host->ChannelMute[0]) ? 0 : Scale(ramp, gain);
            buffer[2 * i + 1] = LoadShared(host->ChannelMute[1]) ? 0 : Scale(negated, gain);
            ++Frame;
        }
        // The filter runs over the finished block, after gain, fade and muting are applied.
        if (Filter) {
            ApplyOutputFilter(Left, buffer, bytes / 2);
            ApplyOutputFilter(Right, buffer + 1, bytes / 2);
        }
    }

    QWidget* CreateDevelopWindow() override {
        const auto create = TIV_DIALOG_ENTRY(TivCreateScriptedDevelopWindow);
        // No window is made when the dialog library's entry cannot be resolved.
        return create != nullptr ? create() : nullptr;
    }

    void LoadSettings() override { Log("load"); }
    std::string SaveSettings() override {
        Log(DevelopWindowOpen() ? "save develop=1" : "save develop=0");
        return {};
    }

  private:
    // The clamp keeps a gain above 1 from wrapping; the float is then cut toward zero.
    static int16_t Scale(int16_t sample, float gain) {
        const float value = static_cast<float>(sample) * gain;
        return static_cast<int16_t>(std::clamp(value, -32768.0f, 32767.0f));
    }

    void RunTick(PluginHostInfo& host) {
        int32_t calls = std::max(LoadShared(host.PlayCallsPerTick), 1);
        while (calls-- > 0) {
            const int32_t length = LoadShared(host.TuneLength);
            // With the host's length at 0, the script's end applies once TickCount reaches
            // EndTicks: subtune 3 with end 30 finishes in the tick that starts at frame 30 × 882 =
            // 26460.
            const bool ownEnd = EndTicks >= 0 && TickCount >= EndTicks;
            if (LoadShared(host.Playing) == 1 &&
                ((length == 0 && ownEnd) || (length != 0 && TickCount > length))) {
                // Setting the length to the largest int32 keeps TickCount from passing it again,
                // so the finish is posted only once.
                StoreShared(host.TuneLength, 0x7FFFFFFF);
                PostTuneFinished();
            }
            ++TickCount;
            // Elapsed time advances one second every TickRate ticks.
            if (++TickOfSecond == TickRate) {
                TickOfSecond = 0;
                AddElapsedSeconds(1);
            }
            // Once the host stops playing, the remaining play calls of this tick are skipped.
            if (LoadShared(host.Playing) == 0) break;
        }
    }

    // Each settings hook leaves a line in the log the tests name in SCRIPTED_PLUGIN_LOG.
    static void Log(const char* line) {
        const char* path = std::getenv("SCRIPTED_PLUGIN_LOG");
        // Logging is off when the variable is unset or empty; each line is appended to the file.
        if (path == nullptr || *path == '\0') return;
        std::ofstream log(path, std::ios::app);
        log << line << '\n';
    }

    PluginDescription Info = MakeDescription();
    uint32_t Step = 1;
    int32_t EndTicks = -1;
    int32_t TickRate = 50;
    bool Filter = false;
    OutputFilter Left, Right;
    // Frame counts every frame since InitTune across Render calls. FrameInTick counts the frames
    // into the current tick, TickCount the ticks run, and TickOfSecond the ticks since the last
    // whole second.
    uint32_t Frame = 0;
    int32_t FrameInTick = 0;
    int32_t TickCount = 0;
    int32_t TickOfSecond = 0;
};

} // namespace

// Each call makes a new plug-in with its own tick and frame state.
std::unique_ptr<FormatPlugin> CreateFormatPlugin() {
    return std::make_unique<ScriptedPlugin>();
}
