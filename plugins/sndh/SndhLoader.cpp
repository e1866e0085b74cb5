/*
 * Reads SNDH headers and loads tunes into the emulated machine. ReadTuneInfo works only in the
 * second memory: it clears it, reads the file into its upper half, unpacks the tune to its start
 * and parses the header there. LoadTune reads and unpacks into its own buffers first, so a refused
 * file leaves the machine as it was. Only then does it reset the sound, MFP and DMA state, copy
 * the tune to LoadAddress, parse the header, place the dosound routine and run the tune's init.
 * StoreHeader turns each parse into TuneInfo fields for both paths.
 */
#include "plugins/sndh/SndhLoader.h"

#include "machine/EmuMachine.h"
#include "plugins/common/TuneFile.h"
#include "plugins/sndh/SndhTuneCheck.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace sndh {

namespace {

// The packed file sits at this offset while PlaceTune writes the unpacked tune from offset 0,
// limited to InfoSizeLimit bytes.
constexpr uint32_t InfoFileOffset = 0x80000; // where the header reader puts the file
constexpr uint32_t TagWindow = 512;

// Copies at most N - 1 bytes and zero-fills the rest, so the field always ends in a NUL; with N =
// 32, a 40-character text keeps its first 31.
template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

} // namespace

void StoreHeader(const SndhHeader& header, TuneInfo& info) {
    CopyText(info.Title, header.Title);
    CopyText(info.Composer, header.Composer);
    CopyText(info.Ripper, header.Ripper);
    CopyText(info.Converter, header.Converter);
    CopyText(info.Year, header.Year);
    info.SubtuneCount = header.SubtuneCount;
    info.DefaultSubtune = header.DefaultSubtune;
    info.ReplayRate = header.ReplayRate;
    // The assert makes the memcpy copy both arrays whole, entries 0 to MaxSubtunes.
    static_assert(sizeof(info.SubtuneTimes) == sizeof(header.SubtuneTimes));
    std::memcpy(info.SubtuneTimes, header.SubtuneTimes, sizeof(info.SubtuneTimes));
}

int32_t ReadTuneInfo(EmuMachine& machine, TuneInfo& info, const std::string& path) {
    const RegularFile file(path);
    if (!file) return RefusedTuneResult(file);
    const uint64_t length = file.Size();
    if (length >= InfoSizeLimit) return PluginFileTooLarge;

    uint8_t* const memory = machine.SecondRam;
    // A short tune must not find the tags an earlier one left behind.
    std::fill(memory, memory + EmuMachine::RamSize, 0);
    uint8_t* const packed = memory + InfoFileOffset;
    if (!file.ReadAll(packed)) return PluginFileNotFound;
    const TuneCheck placed = PlaceTune({packed, size_t(length)}, memory, InfoSizeLimit);
    if (placed.Refusal != TuneRefusal::None) return PluginFileTooLarge;

    // The parser zeroes the text tags in this memory; that is harmless, since the next read clears
    // the memory again.
    StoreHeader(SndhHeaderParser(memory, size_t(placed.Length), path), info);
    return PluginSuccess;
}

LoadResult LoadTune(EmuMachine& machine, TuneInfo& info, const std::string& path, int32_t subtune,
                    std::span<const uint8_t> dosound) {
    LoadResult result;
    machine.LoadAddress = TuneLoadAddress;
    machine.DataAddress = TuneDataAddress;

    const RegularFile file(path);
    if (!file) return {RefusedTuneResult(file), false};
    const uint64_t length = file.Size();
    if (length >= TuneSizeLimit) return {PluginFileTooLarge, false};
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(size_t(length));
    } catch (const std::bad_alloc&) {
        return {PluginFileTooLarge, false};
    }
    if (!file.ReadAll(bytes.data())) return {PluginFileNotFound, false};

    // The tune is unpacked and checked before the machine is touched: a refused file leaves the
    // tune loaded before in place.
    std::vector<uint8_t> tune;
    try {
        // The largest unpacked tune that fits from LoadAddress to the end of the main memory.
        tune.resize(TuneSizeLimit - 1);
    } catch (const std::bad_alloc&) {
        return {PluginFileTooLarge, false};
    }
    const TuneCheck placed = PlaceTune(bytes, tune.data(), TuneSizeLimit);
    if (placed.Refusal != TuneRefusal::None) return {PluginFileTooLarge, false};
    const size_t tuneLength = size_t(placed.Length);
    // Frees the packed copy before the unpacked one is copied into the machine.
    bytes = {};

    std::fill(machine.MainRam, machine.MainRam + EmuMachine::RamSize, 0);
    std::fill(std::begin(machine.YmRegisters), std::end(machine.YmRegisters), 0);
    machine.YmEnvelopeRestart = 0;
    machine.YmSelect = 0;
    std::fill(std::begin(machine.MfpRegisters), std::end(machine.MfpRegisters), 0);
    std::fill(std::begin(machine.DmaRegisters), std::end(machine.DmaRegisters), 0);
    machine.DmaFrameStart = machine.DmaFrameEnd = nullptr;
    machine.DmaPosition = 0;
    // Set after the fill above clears the MFP registers, which would otherwise wipe it.
    machine.MfpRegisters[mfp::Gpip] = mfp::GpipAtStart;
    machine.SyncMode[0] = machine.SyncMode[1] = 2; // 50 Hz

    uint8_t* const loaded = machine.MainRam + machine.LoadAddress;
    std::copy_n(tune.data(), tuneLength, loaded);
    tune = {};

    // A "SNDH" tag may start anywhere in the first 512 bytes, so the window is 516 bytes. A
    // shorter tune is searched only up to its own length.
    const uint32_t window = uint32_t(std::min<size_t>(tuneLength, TagWindow + 4));
    if (machine.FindTag("SNDH", loaded, window) == nullptr) result.Result = PluginTagMissing;
    StoreHeader(SndhHeaderParser(loaded, tuneLength, path), info);

    // The routine is placed only if it fits between DosoundAddress and the tune; that is 0xE000
    // bytes.
    if (!dosound.empty() && dosound.size() <= machine.LoadAddress - DosoundAddress)
        std::copy(dosound.begin(), dosound.end(), machine.MainRam + DosoundAddress);

    machine.MachineType = 0;
    machine.MallocTop = 0xFF000;
    machine.PrepareMemory(machine.MainRam, EmuMachine::RamSize);

    // Timer C at 200 Hz, as the operating system runs it.
    mfp::StartSystemTimerC(machine.MfpRegisters);

    machine.ResetContext(0);
    CpuContext& context = machine.MainContext;
    context.Pc = machine.LoadAddress;
    context.A[7] = machine.RamTop;
    context.OtherSp = machine.RamTop;
    context.D[0] = uint32_t(subtune);
    // Supervisor mode with interrupt mask 3; the init entry is at offset 0 of the tune, and the
    // subtune number is passed in D0.
    context.Sr = 0x2300;
    result.Initialised = machine.RunMain(InitBudgetMilliseconds);
    if (!result.Initialised) result.Result = PluginInitFailed;
    return result;
}

} // namespace sndh
