/*
 * Reads the 64 header texts, clears the emulated machine, and starts a tune on it. The plug-in
 * calls ClearMachine before loading the file to DataAddress, because it zeroes all of RAM, and
 * calls StartTune after the load. StartTune checks the tag, places the routine below the data, and
 * runs the routine's init for the subtune on the main context. It then hands the mixer the Timer A
 * vector that the init wrote.
 */
#include "plugins/tsd/TsdTune.h"

#include "machine/EmuMachine.h"
#include "platform/win/SharedField.h"
#include "plugins/common/PluginInterface.h"
#include "plugins/common/ReplayToolkit.h"
#include "plugins/tsd/DmaMixer.h"

#include <cstring>

namespace tsd {

namespace {

constexpr uint32_t ComposerOffset = 32;
constexpr uint32_t TagOffset = 64;
constexpr char Tag[4] = {'M', 'S', '3', '0'};
constexpr uint32_t InitBudget = 10000;
constexpr uint16_t InitSr = 0x2700;
constexpr uint8_t SyncMode50Hz = 2;

} // namespace

// Both strnlen bounds end at the 64th header byte: the title may scan 64 bytes, the composer only
// its own 32.
HeaderTexts ReadHeaderTexts(EmuMachine& machine, const uint8_t* header) {
    const char* text = reinterpret_cast<const char*>(header);
    const char* composer = text + ComposerOffset;
    return {machine.AtariToAnsi({text, strnlen(text, HeaderBytes)}),
            machine.AtariToAnsi({composer, strnlen(composer, HeaderBytes - ComposerOffset)})};
}

void ClearMachine(EmuMachine& m) {
    std::memset(m.MainRam, 0, EmuMachine::RamSize);
    std::memset(m.YmRegisters, 0, sizeof m.YmRegisters);
    m.YmEnvelopeRestart = 0;
    std::memset(m.MfpRegisters, 0, sizeof m.MfpRegisters);
    std::memset(m.DmaRegisters, 0, sizeof m.DmaRegisters);
    // Start equal to end is an empty frame, so the mixer plays nothing until the init sets its own
    // frame.
    m.DmaFrameStart = m.DmaFrameEnd = m.MainRam;
    m.DmaPosition = 0;
}

int32_t StartTune(EmuMachine& m, uint32_t fileLength, std::span<const uint8_t> routine, int32_t subtune,
                  DmaMixer& mixer) {
    m.LoadAddress = LoadAddress;
    m.DataAddress = DataAddress;
    int32_t result = PluginSuccess;
    // The length test comes first, so a file shorter than 68 bytes counts as untagged whatever
    // cleared RAM holds at those offsets.
    if (fileLength < TagOffset + sizeof Tag ||
        std::memcmp(m.MainRam + DataAddress + TagOffset, Tag, sizeof Tag) != 0)
        result = PluginTagMissing;

    StoreShared(m.MfpRegisters[mfp::Gpip], mfp::GpipAtStart);
    m.SyncMode[0] = m.SyncMode[1] = SyncMode50Hz;
    // The routine learns the file's length from its entry table.
    if (routine.size() > DataAddress - LoadAddress ||
        !PlaceReplayRoutine(m.MainRam, LoadAddress, routine, fileLength))
        return PluginInitFailed;
    m.PrepareMemory(m.MainRam, EmuMachine::RamSize);

    m.ResetContext(0);
    PrepareReplayCall(m.MainContext, m.RamTop, LoadAddress, InitSr);
    m.MainContext.A[0] = DataAddress;
    m.MainContext.D[0] = uint32_t(subtune);
    // An init that does not return within the budget replaces a PluginTagMissing result, yet the
    // Timer A vector is still read and the mixer reset.
    if (!m.RunMain(InitBudget)) result = PluginInitFailed;

    // This is read after the init because the vector only holds the handler once the init has
    // stored it there.
    mixer.TimerAHandler = m.LoadEmuLong(m.MainRam + mfp::TimerAVector);
    mixer.Reset();
    return result;
}

} // namespace tsd
