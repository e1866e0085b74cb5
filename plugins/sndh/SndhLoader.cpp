#include "plugins/sndh/SndhLoader.h"

#include "machine/EmuMachine.h"
#include "plugins/common/TuneFile.h"
#include "plugins/sndh/IceDepack.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace sndh {

namespace {

constexpr uint32_t InfoFileOffset = 0x80000; // where the header reader puts the file
constexpr uint32_t TagWindow = 512;

template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// The offsets of the tune's first and third instruction: the entries of its init and play
// routines, each a branch to the routine as a rule.
constexpr size_t InitEntry = 0;
constexpr size_t PlayEntry = 8;

// Where the instruction at offset at of the tune leads: a branch's (BRA) or a PC-relative
// jump's target, else the instruction itself, a routine that starts there. -1 where the
// instruction is not all inside the tune.
int64_t EntryTarget(const uint8_t* tune, size_t length, size_t at) {
    const auto word = [tune](size_t offset) { return uint16_t(tune[offset] << 8 | tune[offset + 1]); };
    if (at + 2 > length) return -1;
    const uint16_t opcode = word(at);
    const bool branch = (opcode & 0xFF00) == 0x6000;
    if (branch && (opcode & 0xFF) != 0) return int64_t(at) + 2 + int8_t(opcode & 0xFF);
    if (!branch && opcode != 0x4EFA) return int64_t(at);
    if (at + 4 > length) return -1;
    return int64_t(at) + 2 + int16_t(word(at + 2));
}

// A tune whose init or play routine would start outside it is damaged: the machine would run
// whatever memory holds there, as a rule zeros, and the tune would "play" silence.
bool EntriesInside(const uint8_t* tune, size_t length) {
    for (const size_t at : {InitEntry, PlayEntry}) {
        const int64_t target = EntryTarget(tune, length, at);
        if (target < 0 || target + 2 > int64_t(length)) return false;
    }
    return true;
}

// Unpacks or copies the file's bytes to destination, which has room for limit - 1 bytes, and
// checks the tune's entries. The length of the tune, or PluginFileTooLarge.
int64_t PlaceTune(const uint8_t* file, size_t length, uint8_t* destination, uint32_t limit) {
    int64_t tuneLength = int64_t(length);
    const int32_t unpacked = IceDepack(file, length, nullptr, 0, false);
    if (unpacked == IceNotPacked) {
        if (length > 0) std::memmove(destination, file, length);
    } else {
        if (uint32_t(unpacked) >= limit) return PluginFileTooLarge;
        if (IceDepack(file, length, destination, limit - 1, true) != unpacked) return PluginFileTooLarge;
        tuneLength = unpacked;
    }
    if (!EntriesInside(destination, size_t(tuneLength))) return PluginFileTooLarge;
    return tuneLength;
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
    const int64_t tuneLength = PlaceTune(packed, size_t(length), memory, InfoSizeLimit);
    if (tuneLength < 0) return PluginFileTooLarge;

    StoreHeader(SndhHeaderParser(memory, size_t(tuneLength), path), info);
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
        tune.resize(TuneSizeLimit - 1);
    } catch (const std::bad_alloc&) {
        return {PluginFileTooLarge, false};
    }
    const int64_t placed = PlaceTune(bytes.data(), bytes.size(), tune.data(), TuneSizeLimit);
    if (placed < 0) return {PluginFileTooLarge, false};
    const size_t tuneLength = size_t(placed);
    bytes = {};

    std::fill(machine.MainRam, machine.MainRam + EmuMachine::RamSize, 0);
    std::fill(std::begin(machine.YmRegisters), std::end(machine.YmRegisters), 0);
    machine.YmEnvelopeRestart = 0;
    machine.YmSelect = 0;
    std::fill(std::begin(machine.MfpRegisters), std::end(machine.MfpRegisters), 0);
    std::fill(std::begin(machine.DmaRegisters), std::end(machine.DmaRegisters), 0);
    machine.DmaFrameStart = machine.DmaFrameEnd = nullptr;
    machine.DmaPosition = 0;
    machine.MfpRegisters[mfp::Gpip] = mfp::GpipAtStart;
    machine.SyncMode[0] = machine.SyncMode[1] = 2; // 50 Hz

    uint8_t* const loaded = machine.MainRam + machine.LoadAddress;
    std::copy_n(tune.data(), tuneLength, loaded);
    tune = {};

    const uint32_t window = uint32_t(std::min<size_t>(tuneLength, TagWindow + 4));
    if (machine.FindTag("SNDH", loaded, window) == nullptr) result.Result = PluginTagMissing;
    StoreHeader(SndhHeaderParser(loaded, tuneLength, path), info);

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
    context.Sr = 0x2300;
    result.Initialised = machine.RunMain(InitBudgetMilliseconds);
    if (!result.Initialised) result.Result = PluginInitFailed;
    return result;
}

} // namespace sndh
