// The SNDH plug-in (ostrel.tiv): tune loading, the renderer, the develop window, the settings
// file and the configuration dialog behind the frame's entry points.
#include "plugins/common/PluginFormat.h"

#include "SndhRenderer.h"
#include "machine/EmuMachine.h"
#include "platform/win/Resources.h"
#include "plugins/sndh/SndhDialogs.h"
#include "plugins/sndh/SndhLoader.h"
#include "plugins/sndh/SndhSettings.h"

#include <algorithm>

namespace sndh {

namespace {

// The name the plug-in ships under; its resources are found through it.
constexpr const char* ShippedName = "ostrel.tiv";

// Timers whose routines a freshly initialised tune gets to run once, in this order.
constexpr struct {
    SndhRenderer::TimerIndex Timer;
    SndhRenderer::VectorIndex Vector;
} TimerStarts[] = {
    {SndhRenderer::TimerA, SndhRenderer::VectorTimerA},
    {SndhRenderer::TimerB, SndhRenderer::VectorTimerB},
    {SndhRenderer::TimerC, SndhRenderer::VectorTimerC},
    {SndhRenderer::TimerD, SndhRenderer::VectorTimerD},
};
constexpr uint32_t TimerStartBudgetMilliseconds = 2;

class SndhPlugin final : public FormatPlugin {
  public:
    const PluginDescription& Description() const override {
        static const PluginDescription description = [] {
            PluginDescription d;
            d.Name = "SNDH Replay";
            d.UseDefaultSubtune = 1;
            d.AutoLength = 0;
            d.HasHeaderEditor = 1;
            d.HasSubtuneTimes = 1;
            d.ChannelCount = 4;
            d.Extensions = {"snd", "sndh"};
            d.DevelopMagic = DevelopMagic::Sndh;
            return d;
        }();
        return description;
    }

    int32_t GetTuneInfo(TuneInfo& info, const char* path) override {
        EmuMachine* machine = Machine();
        if (machine == nullptr) return PluginFileNotFound;
        return ReadTuneInfo(*machine, info, path);
    }

    int32_t InitTune(TuneInfo& info, const char* path, int32_t subtune) override {
        PluginHostInfo* host = HostInfo();
        EmuMachine* machine = Machine();
        if (host == nullptr || machine == nullptr) return PluginFileNotFound;
        StoreShared(host->TuneReady, 0);

        // Without the module under its shipped name there is no sound-command player.
        std::span<const uint8_t> dosound;
        if (HMODULE self = GetModuleHandle(ShippedName))
            dosound = FindResource(self, "DOSOUND", DosoundResourceId);
        const LoadResult loaded = LoadTune(*machine, info, path, subtune, dosound);
        if (loaded.Result == PluginFileNotFound || loaded.Result == PluginFileTooLarge) return loaded.Result;

        Renderer.Attach(host, machine);
        if (loaded.Initialised) {
            Renderer.RefreshTimers();
            for (const auto& start : TimerStarts) {
                if (LoadShared(Renderer.TimerFrequency[start.Timer]) == 0) continue;
                CpuContext& context = machine->MainContext;
                context.Pc = LoadShared(Renderer.Vector[start.Vector]);
                context.A[7] = machine->RamTop;
                context.Sr = 0x2700;
                machine->RunMain(TimerStartBudgetMilliseconds);
                Renderer.RefreshTimers();
            }
        }
        Renderer.Reset();
        machine->CycleCounter = 0;
        // The host keeps its rate at 1 or more; a careless 0 would stop the replay altogether.
        Renderer.ReplayRate = std::max<int32_t>(1, LoadShared(host->ReplayRate));
        StoreShared(host->ElapsedTime, 0);
        StoreShared(host->TuneReady, 1);
        return loaded.Result;
    }

    void Render(int16_t* buffer, uint32_t bytes) override { Renderer.Render(buffer, bytes); }

    QWidget* CreateDevelopWindow() override {
        EmuMachine* machine = Machine();
        const auto create = TIV_DIALOG_ENTRY(TivCreateSndhDevelopWindow);
        return machine != nullptr && create != nullptr ? create(*machine, Renderer) : nullptr;
    }

    // At the end of PluginInit: the renderer meets the host, and the settings file is read.
    void LoadSettings() override {
        Renderer.Attach(HostInfo(), Machine());
        Renderer.TuneFinished = [] { PostTuneFinished(); };
        Renderer.AddElapsedSeconds = [](int32_t seconds) { AddElapsedSeconds(seconds); };
        if (OwnPluginPath().empty()) return;
        Settings = LoadSndhSettings(SndhSettingsFiles(OwnPluginPath()).Read);
        StoreShared(Renderer.FilterOn, Settings.FilterOn);
        StoreShared(Renderer.InterpolationOn, Settings.InterpolationOn);
        StoreShared(Renderer.Cutoff, Settings.Cutoff);
        StoreShared(Renderer.Resonance, Settings.Resonance);
    }

    std::string SaveSettings() override {
        if (OwnPluginPath().empty()) return {};
        Settings.FilterOn = LoadShared(Renderer.FilterOn) != 0;
        Settings.InterpolationOn = LoadShared(Renderer.InterpolationOn) != 0;
        Settings.Cutoff = LoadShared(Renderer.Cutoff);
        Settings.Resonance = LoadShared(Renderer.Resonance);
        // A plug-in folder the user cannot write to: the settings go to the user's configuration
        // folder, taking along what was beside the plug-in.
        const KeptFilePaths files = SndhSettingsFiles(OwnPluginPath());
        std::string unsaved;
        SaveSndhSettings(files.Write, Settings, files.Read, unsaved);
        return unsaved;
    }

    void Config(PluginInfo& info) override {
        PluginHostInfo* host = HostInfo();
        const auto run = TIV_DIALOG_ENTRY(TivRunSndhConfigDialog);
        if (run == nullptr) return;
        run(info, host != nullptr ? host->MainWindow : nullptr,
            {&Renderer.FilterOn, &Renderer.InterpolationOn, &Renderer.Cutoff, &Renderer.Resonance});
    }

    int32_t HeaderEdit(const char* path, int32_t subtune) override {
        PluginHostInfo* host = HostInfo();
        EmuMachine* machine = Machine();
        const auto run = TIV_DIALOG_ENTRY(TivRunSndhHeaderEditor);
        if (run == nullptr) return 0;
        // Without the module under its shipped name there is no packer: tunes are saved unpacked.
        std::span<const uint8_t> packer;
        if (HMODULE self = GetModuleHandle(ShippedName))
            packer = FindResource(self, "ICEPACK", IcePackResourceId);
        Packer pack;
        if (machine != nullptr && !packer.empty())
            pack = [machine, packer](std::span<const uint8_t> file) {
                return PackOnMachine(*machine, packer, file);
            };
        HeaderEditOptions options{Settings.UpdatePlaylistEntrys, Settings.SaveUnpacked};
        const int32_t result =
            run(path, subtune, host != nullptr ? host->MainWindow : nullptr, options, pack);
        Settings.UpdatePlaylistEntrys = options.UpdatePlaylistEntrys;
        Settings.SaveUnpacked = options.SaveUnpacked;
        return result;
    }

  private:
    SndhRenderer Renderer;
    SndhSettings Settings; // the header editor's two options live here between load and save
};

} // namespace

} // namespace sndh

std::unique_ptr<FormatPlugin> CreateFormatPlugin() {
    return std::make_unique<sndh::SndhPlugin>();
}
