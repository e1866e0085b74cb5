// The TSD plug-in (nistra.tiv). A TSD file holds one tune for the STE's DMA sound; our own
// PLAYER routine synthesises its voices into looping DMA frames, and the DMA mixer plays them,
// calling the routine's Timer A interrupt at the frame ends it counts.
#include "plugins/common/PluginFormat.h"

#include "machine/EmuMachine.h"
#include "platform/files/RegularFile.h"
#include "plugins/common/ReplayToolkit.h"
#include "plugins/tsd/DmaMixer.h"
#include "plugins/tsd/TsdDialogs.h"
#include "plugins/tsd/TsdTune.h"

#include <cstring>

namespace tsd {

namespace {

constexpr const char* ShippedName = "nistra.tiv";
constexpr uint32_t PlayerResourceId = 7006;
constexpr int32_t TuneRate = 50;

void FillTsdInfo(TuneInfo& info, const HeaderTexts& texts) {
    FillTuneInfo(info, texts.Title, texts.Composer.c_str(), 1, TuneRate);
}

class TsdPlugin final : public FormatPlugin {
  public:
    const PluginDescription& Description() const override {
        static const PluginDescription description = [] {
            PluginDescription d;
            d.Name = "TSD Replay";
            d.AutoLength = 1;
            d.ChannelCount = 3;
            d.Extensions = {"tsd"};
            d.DevelopMagic = DevelopMagic::Tsd;
            return d;
        }();
        return description;
    }

    // Reads the header only; the machine serves the text conversion and nothing else.
    int32_t GetTuneInfo(TuneInfo& info, const char* path) override {
        EmuMachine* machine = Machine();
        if (machine == nullptr) return PluginFileNotFound;
        const RegularFile file(path, EmptyFile::Allowed);
        if (!file) return PluginFileNotFound;
        // Too short for the title and composer fields: no tune.
        if (file.Size() >= FileLimit || file.Size() < HeaderBytes) return PluginFileTooLarge;
        uint8_t header[HeaderBytes] = {};
        if (file.ReadAt(header, sizeof header, 0) != sizeof header) return PluginFileNotFound;
        FillTsdInfo(info, ReadHeaderTexts(*machine, header));
        return PluginSuccess;
    }

    int32_t InitTune(TuneInfo& info, const char* path, int32_t subtune) override {
        PluginHostInfo* host = HostInfo();
        EmuMachine* machine = Machine();
        if (host == nullptr || machine == nullptr) return PluginFileNotFound;
        StoreShared(host->TuneReady, 0);
        ClearMachine(*machine);
        const ReplayFileLoad file = LoadReplayFile(path, machine->MainRam, DataAddress, FileLimit);
        if (file.Result != PluginSuccess) return file.Result;
        Mixer.Attach(host, machine);
        Mixer.SetTickRate(LoadShared(host->ReplayRate));
        FillTsdInfo(info, ReadHeaderTexts(*machine, machine->MainRam + DataAddress));
        const int32_t result = StartTune(*machine, file.Length,
                                         ShippedPlayerRoutine(ShippedName, PlayerResourceId), subtune, Mixer);
        StoreShared(host->ElapsedTime, 0);
        StoreShared(host->TuneReady, 1);
        return result;
    }

    void Render(int16_t* buffer, uint32_t bytes) override { Mixer.Render(buffer, bytes); }

    QWidget* CreateDevelopWindow() override {
        EmuMachine* machine = Machine();
        const auto create = TIV_DIALOG_ENTRY(TivCreateDmaDevelopWindow);
        return machine != nullptr && create != nullptr ? create(*machine, Mixer) : nullptr;
    }

    // At the end of PluginInit: the mixer meets the host.
    void LoadSettings() override {
        Mixer.Attach(HostInfo(), Machine());
        Mixer.TuneFinished = [] { PostTuneFinished(); };
        Mixer.AddElapsedSeconds = [](int32_t seconds) { AddElapsedSeconds(seconds); };
    }

    // There is no header editor; the host never calls this.
    int32_t HeaderEdit(const char*, int32_t) override { return 1; }

  private:
    DmaMixer Mixer;
};

} // namespace

} // namespace tsd

std::unique_ptr<FormatPlugin> CreateFormatPlugin() {
    return std::make_unique<tsd::TsdPlugin>();
}
