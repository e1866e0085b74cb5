// The TSD plug-in (nistra.tiv). A TSD file holds one tune for the STE's DMA sound; our own
// PLAYER routine synthesises its voices into looping DMA frames, and the DMA mixer plays them,
// calling the routine's Timer A interrupt at the frame ends it counts.
#include "plugins/common/PluginFormat.h"

#include "machine/EmuMachine.h"
#include "platform/files/RegularFile.h"
#include "plugins/common/ReplayToolkit.h"
#include "plugins/tsd/DmaDevelopDialog.h"
#include "plugins/tsd/DmaMixer.h"

#include <QWidget>

#include <cstring>

namespace tsd {

namespace {

constexpr const char* ShippedName = "nistra.tiv";
constexpr uint32_t PlayerResourceId = 7006;
constexpr uint32_t LoadAddress = 0x10000;
constexpr uint32_t DataAddress = 0x40000;
constexpr uint32_t FileLimit = 0xC0000; // a file must be shorter
constexpr uint32_t HeaderBytes = 64;    // title and composer, 32 bytes each
constexpr uint32_t ComposerOffset = 32;
constexpr uint32_t TagOffset = 64;
constexpr char Tag[4] = {'M', 'S', '3', '0'};
constexpr int32_t TuneRate = 50;
constexpr uint32_t InitBudget = 10000;
constexpr uint16_t InitSr = 0x2700;
constexpr uint8_t SyncMode50Hz = 2;

struct HeaderTexts {
    std::string Title;
    std::string Composer;
};

// The texts of the 64 header bytes (file order), each up to its NUL. A title without one runs on
// into the composer field; nothing is read past the header.
HeaderTexts ReadHeaderTexts(EmuMachine& machine, const uint8_t* header) {
    const char* text = reinterpret_cast<const char*>(header);
    return {machine.AtariToAnsi({text, strnlen(text, HeaderBytes)}),
            machine.AtariToAnsi(
                {text + ComposerOffset, strnlen(text + ComposerOffset, HeaderBytes - ComposerOffset)})};
}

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
        if (file.Size() >= FileLimit) return PluginFileTooLarge;
        uint8_t header[HeaderBytes] = {};
        file.ReadAt(header, sizeof header, 0);
        FillTsdInfo(info, ReadHeaderTexts(*machine, header));
        return PluginSuccess;
    }

    int32_t InitTune(TuneInfo& info, const char* path, int32_t subtune) override {
        PluginHostInfo* host = HostInfo();
        EmuMachine* machine = Machine();
        if (host == nullptr || machine == nullptr) return PluginFileNotFound;
        EmuMachine& m = *machine;
        m.LoadAddress = LoadAddress;
        m.DataAddress = DataAddress;
        StoreShared(host->TuneReady, 0);
        ClearMachine(m);

        const ReplayFileLoad file = LoadReplayFile(path, m.MainRam, DataAddress, FileLimit);
        if (file.Result != PluginSuccess) return file.Result;
        int32_t result = PluginSuccess;
        if (file.Length < TagOffset + sizeof Tag ||
            std::memcmp(m.MainRam + DataAddress + TagOffset, Tag, sizeof Tag) != 0)
            result = PluginTagMissing;

        StoreShared(m.MfpRegisters[mfp::Gpip], mfp::GpipAtStart);
        m.SyncMode[0] = m.SyncMode[1] = SyncMode50Hz;
        // The routine learns the file's length from its entry table.
        const std::span<const uint8_t> routine = ShippedPlayerRoutine(ShippedName, PlayerResourceId);
        if (routine.size() > DataAddress - LoadAddress ||
            !PlaceReplayRoutine(m.MainRam, LoadAddress, routine, file.Length))
            return PluginInitFailed;
        const HeaderTexts texts = ReadHeaderTexts(m, m.MainRam + DataAddress);
        m.PrepareMemory(m.MainRam, EmuMachine::RamSize);
        FillTsdInfo(info, texts);
        Mixer.Attach(host, machine);
        Mixer.SetTickRate(LoadShared(host->ReplayRate));

        m.ResetContext(0);
        PrepareReplayCall(m.MainContext, m.RamTop, LoadAddress, InitSr);
        m.MainContext.A[0] = DataAddress;
        m.MainContext.D[0] = uint32_t(subtune);
        if (!m.RunMain(InitBudget)) result = PluginInitFailed;

        Mixer.TimerAHandler = m.LoadEmuLong(m.MainRam + mfp::TimerAVector);
        Mixer.Reset();
        StoreShared(host->ElapsedTime, 0);
        StoreShared(host->TuneReady, 1);
        return result;
    }

    void Render(int16_t* buffer, uint32_t bytes) override { Mixer.Render(buffer, bytes); }

    std::unique_ptr<QWidget> CreateDevelopWindow() override {
        EmuMachine* machine = Machine();
        if (machine == nullptr) return nullptr;
        return std::make_unique<DmaDevelopDialog>(*machine, Mixer);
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
    // A tune starts on a clean machine: RAM and the YM, MFP and DMA registers cleared, and no
    // DMA sound frame under way (an empty one at the start of RAM until the routine starts one).
    static void ClearMachine(EmuMachine& m) {
        std::memset(m.MainRam, 0, EmuMachine::RamSize);
        std::memset(m.YmRegisters, 0, sizeof m.YmRegisters);
        m.YmEnvelopeRestart = 0;
        std::memset(m.MfpRegisters, 0, sizeof m.MfpRegisters);
        std::memset(m.DmaRegisters, 0, sizeof m.DmaRegisters);
        m.DmaFrameStart = m.DmaFrameEnd = m.MainRam;
        m.DmaPosition = 0;
    }

    DmaMixer Mixer;
};

} // namespace

} // namespace tsd

std::unique_ptr<FormatPlugin> CreateFormatPlugin() {
    return std::make_unique<tsd::TsdPlugin>();
}
