// The David Whittaker plug-in (belcor.tiv). A tune file is the tune's own 68000 replay code with
// its data; our PLAYER routine (replay/) recognises the code's layout, counts the subtunes and
// calls the tune's init and play. Sound comes from the Paula mixer.
#include "plugins/common/PluginFormat.h"

#include "machine/EmuMachine.h"
#include "plugins/common/PaulaFormatPlugin.h"
#include "plugins/common/ReplayToolkit.h"

#include <cstring>

namespace dw {

namespace {

constexpr const char* ShippedName = "belcor.tiv";
constexpr uint32_t PlayerResourceId = 8003;
// The PLAYER routine is C with the recognition of every layout in it: the tune goes 4 KB above
// it (its code is position-independent).
constexpr uint32_t LoadAddress = 0x10000;
constexpr uint32_t DataAddress = 0x11000;
constexpr uint32_t InitBudgetMilliseconds = 2000;
constexpr uint16_t InitSr = 0x2700;
constexpr uint16_t NotRecognised = 0xFFFF;
constexpr uint32_t SubtuneCountWord = VoiceModeWord;
constexpr int32_t TuneRate = 50;
constexpr const char* Composer = "David Whittaker";

std::span<const uint8_t> PlayerRoutine() {
    return ShippedPlayerRoutine(ShippedName, PlayerResourceId);
}

// Loads file and routine into one of the machine's memories, ready for the init.
int32_t LoadTune(EmuMachine& machine, uint8_t* ram, const char* path) {
    std::memset(ram, 0, EmuMachine::RamSize);
    const ReplayFileLoad file = LoadReplayFile(path, ram, DataAddress, ReplayDataLimit(machine, DataAddress));
    if (file.Result != PluginSuccess) return file.Result;
    if (!PlaceReplayRoutine(ram, LoadAddress, PlayerRoutine(), file.Length)) return PluginFileTooLarge;
    machine.PrepareMemory(ram, EmuMachine::RamSize);
    return PluginSuccess;
}

void PrepareInit(CpuContext& context, uint32_t ramTop, uint32_t entry, uint32_t subtune) {
    PrepareReplayCall(context, ramTop, LoadAddress + entry, InitSr);
    context.A[0] = DataAddress;
    context.D[0] = subtune;
}

class DwPlugin final : public PaulaFormatPlugin {
  public:
    DwPlugin() : PaulaFormatPlugin(paula_family::DavidWhittaker) {}

    const PluginDescription& Description() const override {
        static const PluginDescription description = [] {
            PluginDescription d;
            d.Name = "David Whittaker Replay";
            d.ChannelCount = 4;
            d.Extensions = {"dw"};
            d.DevelopMagic = DevelopMagic::DavidWhittaker;
            return d;
        }();
        return description;
    }

    // Runs only our own recognition on the second machine (its second init entry), so nothing
    // of the tune's code runs while another tune plays, and no failure there can stop it.
    int32_t GetTuneInfo(TuneInfo& info, const char* path) override {
        EmuMachine* machine = Machine();
        if (machine == nullptr) return PluginFileNotFound;
        const int32_t loaded = LoadTune(*machine, machine->SecondRam, path);
        if (loaded != PluginSuccess) return loaded;
        machine->ResetContext(1);
        PrepareInit(machine->SecondContext, machine->RamTop, ReplaySecondInitEntry, 1);
        if (!machine->RunSecond(InitBudgetMilliseconds)) return PluginFileTooLarge;
        if (LoadMailboxWord(machine->SecondRam, EndFlagWord) == NotRecognised) return PluginFileTooLarge;
        Fill(info, path, machine->SecondRam);
        return PluginSuccess;
    }

    int32_t InitTune(TuneInfo& info, const char* path, int32_t subtune) override {
        PluginHostInfo* host = HostInfo();
        EmuMachine* machine = Machine();
        if (host == nullptr || machine == nullptr) return PluginFileNotFound;
        StoreShared(host->TuneReady, 0);
        machine->LoadAddress = LoadAddress;
        machine->DataAddress = DataAddress;
        // The old tune stops here: its channels and DMA go with its memory.
        SilencePaula(*machine);
        const int32_t loaded = LoadTune(*machine, machine->MainRam, path);
        if (loaded != PluginSuccess) return loaded;
        machine->ResetContext(0);
        PrepareInit(machine->MainContext, machine->RamTop, ReplayInitEntry, uint32_t(subtune));
        if (!machine->RunMain(InitBudgetMilliseconds)) return PluginInitFailed;
        if (LoadMailboxWord(machine->MainRam, EndFlagWord) == NotRecognised) return PluginInitFailed;
        Fill(info, path, machine->MainRam);
        StartPreparedTune(host, machine);
        return PluginSuccess;
    }

  private:
    void Fill(TuneInfo& info, const char* path, const uint8_t* ram) const {
        const int32_t subtunes = LoadMailboxWord(ram, SubtuneCountWord) & 0xFF;
        FillTuneInfo(info, TitleFromFileName(path, Description().Extensions), Composer, subtunes, TuneRate);
    }
};

} // namespace

} // namespace dw

std::unique_ptr<FormatPlugin> CreateFormatPlugin() {
    return std::make_unique<dw::DwPlugin>();
}
