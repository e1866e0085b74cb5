// The Future Composer plug-in (zatho.tiv). A tune file (tag "SMOD" or "FC14") holds its patterns,
// sequences and samples; our own PLAYER routine (replay/) plays it. Sound comes from the Paula
// mixer.
#include "plugins/common/PluginFormat.h"

#include "machine/EmuMachine.h"
#include "platform/files/RegularFile.h"
#include "plugins/common/PaulaFormatPlugin.h"
#include "plugins/common/ReplayToolkit.h"

#include <cstring>
#include <memory>

namespace fc {

namespace {

// The player routine goes at LoadAddress and the tune file at DataAddress, which leaves the
// routine 0x3000 bytes. InitSr starts the init in 68000 supervisor mode with every interrupt level
// masked.
constexpr const char* ShippedName = "zatho.tiv";
constexpr uint32_t PlayerResourceId = 1002;
constexpr uint32_t LoadAddress = 0x10000;
constexpr uint32_t DataAddress = 0x13000;
constexpr uint32_t InitBudgetMilliseconds = 2000;
constexpr uint16_t InitSr = 0x2700;
constexpr int32_t TuneRate = 50;
constexpr const char* Composer = "Various";

std::span<const uint8_t> PlayerRoutine() {
    return ShippedPlayerRoutine(ShippedName, PlayerResourceId);
}

// Compares four bytes at bytes, so callers must supply at least four: GetTuneInfo reads them into
// a zeroed buffer, and InitTune checks the loaded length first.
bool HasTag(const uint8_t* bytes) {
    return std::memcmp(bytes, "SMOD", 4) == 0 || std::memcmp(bytes, "FC14", 4) == 0;
}

class FcPlugin final : public PaulaFormatPlugin {
  public:
    FcPlugin() : PaulaFormatPlugin(paula_family::FutureComposer) {}

    const PluginDescription& Description() const override {
        static const PluginDescription description = [] {
            PluginDescription d;
            d.Name = "Future Composer Replay";
            d.ChannelCount = 4;
            d.AutoLength = 1;
            d.Extensions = {"fc13", "fc14", "fc3", "fc4"};
            d.DevelopMagic = DevelopMagic::FutureComposer;
            return d;
        }();
        return description;
    }

    // Reads only the tag; the machine is not touched.
    int32_t GetTuneInfo(TuneInfo& info, const char* path) override {
        EmuMachine* machine = Machine();
        if (machine == nullptr) return PluginFileNotFound;
        // A named pipe or a device given as a tune is refused, never waited for.
        const RegularFile file(path, EmptyFile::Allowed);
        if (!file) return PluginFileNotFound;
        // The limit is the room from DataAddress up to the machine's limit, the same bound
        // InitTune loads with. A file shorter than four bytes or without either tag is refused
        // with the same code as an oversized one.
        if (file.Size() >= ReplayDataLimit(*machine, DataAddress)) return PluginFileTooLarge;
        uint8_t tag[4] = {};
        if (file.ReadAt(tag, 4, 0) != 4 || !HasTag(tag)) return PluginFileTooLarge;
        Fill(info, path);
        return PluginSuccess;
    }

    int32_t InitTune(TuneInfo& info, const char* path, int32_t) override {
        PluginHostInfo* host = HostInfo();
        EmuMachine* machine = Machine();
        if (host == nullptr || machine == nullptr) return PluginFileNotFound;
        // TuneReady drops to 0 before memory is wiped and reloaded, and it stays at 0 on every
        // early return below.
        StoreShared(host->TuneReady, 0);
        machine->LoadAddress = LoadAddress;
        machine->DataAddress = DataAddress;
        std::memset(machine->MainRam, 0, EmuMachine::RamSize);
        SilencePaula(*machine);
        const ReplayFileLoad file =
            LoadReplayFile(path, machine->MainRam, DataAddress, ReplayDataLimit(*machine, DataAddress));
        if (file.Result != PluginSuccess) return file.Result;
        // A missing tag does not stop the load. The player is still placed and run, and the
        // replay's init turns away files without either tag and reports their end at once. The
        // caller then gets PluginTagMissing after the tune has been started.
        const int32_t result =
            file.Length >= 4 && HasTag(machine->MainRam + DataAddress) ? PluginSuccess : PluginTagMissing;
        if (!PlaceReplayRoutine(machine->MainRam, LoadAddress, PlayerRoutine(), file.Length))
            return PluginFileTooLarge;
        machine->PrepareMemory(machine->MainRam, EmuMachine::RamSize);
        machine->ResetContext(0);
        // The init runs from the routine's init entry with A0 = the file and D0 = 1; the replay's
        // init ignores D0. Interrupts stay masked while it runs within InitBudgetMilliseconds.
        PrepareReplayCall(machine->MainContext, machine->RamTop, LoadAddress + ReplayInitEntry, InitSr);
        machine->MainContext.A[0] = DataAddress;
        machine->MainContext.D[0] = 1;
        // An init that does not return within the budget fails the load with PluginInitFailed, and
        // TuneReady stays at 0.
        if (!machine->RunMain(InitBudgetMilliseconds)) return PluginInitFailed;
        Fill(info, path);
        StartPreparedTune(host, machine);
        return result;
    }

  private:
    // Every tune reports one subtune at 50 ticks per second and the fixed composer. Its title
    // comes from the file name and the plugin's extensions.
    void Fill(TuneInfo& info, const char* path) const {
        FillTuneInfo(info, TitleFromFileName(path, Description().Extensions), Composer, 1, TuneRate);
    }
};

} // namespace

} // namespace fc

// The plugin's factory: each call builds a new FcPlugin.
std::unique_ptr<FormatPlugin> CreateFormatPlugin() {
    return std::make_unique<fc::FcPlugin>();
}
