// The Hippel plug-in (morvik.tiv). A TFMX or COSO tune, with a sample file found beside it by
// name; our own PLAYER routine plays the variant the extension names. Sound comes from the
// Paula mixer, which follows the routine into seven-voice timing when it asks for it.
#include "plugins/common/PluginFormat.h"

#include "machine/EmuMachine.h"
#include "platform/files/RegularFile.h"
#include "plugins/common/PaulaFormatPlugin.h"
#include "plugins/common/ReplayToolkit.h"
#include "plugins/hippel/HippelLoad.h"

#include <cstring>

namespace hippel {

namespace {

constexpr const char* ShippedName = "morvik.tiv";
constexpr uint32_t PlayerResourceId = 10003;
constexpr int32_t TuneRate = 50;
constexpr const char* Composer = "Jochen Hippel";

std::span<const uint8_t> PlayerRoutine() {
    return ShippedPlayerRoutine(ShippedName, PlayerResourceId);
}

class HippelPlugin final : public PaulaFormatPlugin {
  public:
    HippelPlugin() : PaulaFormatPlugin(paula_family::Hippel) {}

    const PluginDescription& Description() const override {
        static const PluginDescription description = [] {
            PluginDescription d;
            d.Name = "Hippel TFMX/COSO Replay";
            d.ChannelCount = 4;
            d.AutoLength = 1;
            d.Extensions = Extensions;
            d.DevelopMagic = DevelopMagic::Hippel;
            return d;
        }();
        return description;
    }

    // Reads the file into the second memory only: a playing tune goes on undisturbed.
    int32_t GetTuneInfo(TuneInfo& info, const char* path) override {
        EmuMachine* machine = Machine();
        if (machine == nullptr) return PluginFileNotFound;
        uint8_t* data = machine->SecondRam + DataAddress;
        const uint32_t room = std::min<uint32_t>(TuneBytes, EmuMachine::RamSize - DataAddress);
        std::memset(machine->SecondRam, 0, EmuMachine::RamSize);
        const RegularFile file(path, EmptyFile::Allowed);
        if (!file) return PluginFileNotFound;
        const size_t read = file.ReadAt(data, std::min<uint64_t>(file.Size(), room), 0);
        const std::optional<int32_t> count = SubtuneCount({data, read});
        if (!count) return PluginFileTooLarge;
        if (!NameHasDot(path)) return PluginFileTooLarge;
        FillTuneInfo(info, Title(path), Composer, *count, TuneRate);
        return PluginSuccess;
    }

    int32_t InitTune(TuneInfo& info, const char* path, int32_t subtune) override {
        PluginHostInfo* host = HostInfo();
        EmuMachine* machine = Machine();
        if (host == nullptr || machine == nullptr) return PluginFileNotFound;
        StoreShared(host->TuneReady, 0);
        const TuneLoad tune = LoadTune(*machine, path, PlayerRoutine());
        if (tune.Result != PluginSuccess) return tune.Result;
        if (!InitSubtune(*machine, tune, subtune)) return PluginInitFailed;
        const int32_t count = LoadMailboxWord(machine->MainRam, MailboxWord3) & 0xFF;
        FillTuneInfo(info, Title(path), Composer, count, TuneRate);
        StartPreparedTune(host, machine);
        return PluginSuccess;
    }
};

} // namespace

} // namespace hippel

std::unique_ptr<FormatPlugin> CreateFormatPlugin() {
    return std::make_unique<hippel::HippelPlugin>();
}
