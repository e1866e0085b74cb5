// The TFMX plug-in (quorel.tiv). A tune is a song file ("mdat", tag "TFMX") and a sample file
// beside it; our own PLAYER routine plays them. Sound comes from the Paula mixer, which follows
// the routine into seven-voice timing when it asks for it.
#include "plugins/common/PluginFormat.h"

#include "machine/EmuMachine.h"
#include "platform/files/RegularFile.h"
#include "plugins/common/PaulaFormatPlugin.h"
#include "plugins/common/ReplayToolkit.h"
#include "plugins/tfmx/TfmxPair.h"

#include <cstring>

namespace tfmx {

namespace {

constexpr const char* ShippedName = "quorel.tiv";
constexpr uint32_t PlayerResourceId = 9002;
constexpr int32_t TuneRate = 50;
constexpr const char* Composer = "Various";

std::span<const uint8_t> PlayerRoutine() {
    return ShippedPlayerRoutine(ShippedName, PlayerResourceId);
}

class TfmxPlugin final : public PaulaFormatPlugin {
  public:
    TfmxPlugin() : PaulaFormatPlugin(paula_family::Tfmx) {}

    const PluginDescription& Description() const override {
        static const PluginDescription description = [] {
            PluginDescription d;
            d.Name = "TFMX Replay";
            d.ChannelCount = 4;
            d.Extensions = {"tfx", "tfmx", "mdat"};
            d.DevelopMagic = DevelopMagic::Tfmx;
            return d;
        }();
        return description;
    }

    // Reads the header into the second memory only: a playing tune goes on undisturbed.
    int32_t GetTuneInfo(TuneInfo& info, const char* path) override {
        EmuMachine* machine = Machine();
        if (machine == nullptr) return PluginFileNotFound;
        machine->LoadAddress = LoadAddress;
        machine->DataAddress = DataAddress;
        const RegularFile file(path, EmptyFile::Allowed);
        if (!file) return PluginFileNotFound;
        uint8_t* header = machine->SecondRam + DataAddress;
        std::memset(header, 0, HeaderBytes);
        const size_t read = file.ReadAt(header, HeaderBytes, 0);
        if (!HasTag({header, read}) || read < SongTableEnd) return PluginFileTooLarge;
        const auto songs = SongList(SlotsFromFile({header, read}));
        FillTuneInfo(info, Title(path, false), Composer, int32_t(songs.size()), TuneRate);
        return PluginSuccess;
    }

    int32_t InitTune(TuneInfo& info, const char* path, int32_t subtune) override {
        PluginHostInfo* host = HostInfo();
        EmuMachine* machine = Machine();
        if (host == nullptr || machine == nullptr) return PluginFileNotFound;
        StoreShared(host->TuneReady, 0);
        const PairLoad pair = LoadPair(*machine, path, PlayerRoutine());
        if (pair.Result != PluginSuccess) return pair.Result;
        if (!InitSong(*machine, pair, subtune)) return PluginInitFailed;
        FillTuneInfo(info, Title(path, true), Composer, int32_t(pair.Songs.size()), TuneRate);
        StartPreparedTune(host, machine);
        return PluginSuccess;
    }
};

} // namespace

} // namespace tfmx

std::unique_ptr<FormatPlugin> CreateFormatPlugin() {
    return std::make_unique<tfmx::TfmxPlugin>();
}
