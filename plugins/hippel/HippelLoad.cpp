/*
 * Loads a Hippel tune into the emulated machine and starts one of its subtunes. LoadTune clears
 * main RAM, reads the tune at DataAddress and, when one is found beside it, a sample file a little
 * above it, then places the replay routine at LoadAddress and prepares memory. InitSubtune must
 * follow a successful LoadTune: it hands the routine, in registers, the tune's address, the sample
 * address from that load, the subtune and the variant. The other helpers work on paths split at
 * '/' and on the tune's bytes only.
 */
#include "plugins/hippel/HippelLoad.h"

#include "machine/EmuMachine.h"
#include "platform/files/RegularFile.h"
#include "plugins/common/PluginInterface.h"
#include "plugins/common/ReplayToolkit.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <vector>

namespace hippel {

namespace {

std::string FileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the trailing '/' so a file name can be appended directly; empty without a folder.
std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

TuneLoad Refused(int32_t result) {
    TuneLoad tune;
    tune.Result = result;
    return tune;
}

// Packed decimal: 0x12 gives 1 * 10 + 2 = 12.
uint32_t Decimal(uint8_t digits) {
    return uint32_t(digits >> 4) * 10 + (digits & 0x0F);
}

} // namespace

bool NameHasDot(const std::string& path) {
    return FileName(path).find('.') != std::string::npos;
}

std::optional<uint32_t> VariantOf(const std::string& path) {
    const std::string name = FileName(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    const std::string extension = name.substr(dot + 1);
    // A name ending in '.' leaves an empty extension, which first equals the "" at position 6, so
    // it gets variant 6.
    for (uint32_t i = 0; i < Extensions.size(); ++i)
        if (strcasecmp(extension.c_str(), Extensions[i]) == 0) return i;
    return std::nullopt;
}

std::string Title(const std::string& path) {
    std::string title = FileName(path);
    // "the_last_ninja.hip" becomes "the_last_ninja", then "the last ninja", then "The last ninja".
    title = title.substr(0, title.find('.'));
    for (char& c : title) c = c == '_' ? ' ' : char(std::tolower(uint8_t(c)));
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = char(title[0] - 'a' + 'A');
    return title;
}

std::optional<int32_t> SubtuneCount(std::span<const uint8_t> bytes) {
    static constexpr uint8_t Tag[] = {'T', 'F', 'M'};
    const auto found = std::search(bytes.begin(), bytes.end(), std::begin(Tag), std::end(Tag));
    // Offset of the first "TFM"; the count byte sits 0x11 past it.
    size_t header = size_t(found - bytes.begin());
    // An ST COSO file may carry "MMME" where the sub-header's tag would be.
    if (found == bytes.end()) {
        if (bytes.size() < 0x24 || std::memcmp(bytes.data(), "COSO", 4) != 0 ||
            std::memcmp(bytes.data() + 0x20, "MMME", 4) != 0)
            return std::nullopt;
        header = 0x20;
    }
    const size_t at = header + 0x11;
    // A count byte beyond the file reads as 0, so such a file reports 0 subtunes rather than
    // nothing.
    return int32_t(Decimal(at < bytes.size() ? bytes[at] : 0));
}

std::optional<std::string> FindSampleFile(const std::string& tunePath) {
    std::string prefix = FileName(tunePath);
    prefix = prefix.substr(0, prefix.find('.'));
    // Without a digit the prefix is empty, and the bare pattern matches.
    const size_t digit = prefix.find_first_of("0123456789");
    // "mdk3.hip" gives prefix "mdk" and pattern "mdk00.s", which matches "MDK00.SMP"; the first
    // name RegularFilesIn yields that matches wins.
    prefix = digit == std::string::npos ? std::string() : prefix.substr(0, digit);
    const std::string pattern = prefix + "00.s";
    for (const std::string& name : RegularFilesIn(Folder(tunePath)))
        if (name.size() >= pattern.size() && strncasecmp(name.c_str(), pattern.c_str(), pattern.size()) == 0)
            return Folder(tunePath) + name;
    return std::nullopt;
}

TuneLoad LoadTune(EmuMachine& machine, const std::string& path, std::span<const uint8_t> routine) {
    machine.LoadAddress = LoadAddress;
    machine.DataAddress = DataAddress;
    uint8_t* ram = machine.MainRam;
    std::memset(ram, 0, EmuMachine::RamSize);
    SilencePaula(machine);
    // Tune and samples stay below the stack at the top of RAM.
    const uint64_t end = DataAddress + uint64_t(std::min(ReplayDataLimit(machine, DataAddress), TuneBytes));
    const RegularFile file(path, EmptyFile::Allowed);
    if (!file) return Refused(PluginFileNotFound);
    // A tune longer than the room is cut, and TuneLength records only what was placed.
    const uint64_t tuneBytes = std::min<uint64_t>(file.Size(), end - DataAddress);
    if (file.ReadAt(ram + DataAddress, tuneBytes, 0) != tuneBytes) return Refused(PluginFileNotFound);
    const std::optional<uint32_t> variant = VariantOf(path);
    if (!variant) return Refused(PluginInitFailed);
    TuneLoad tune;
    tune.Variant = *variant;
    tune.TuneLength = uint32_t(tuneBytes);
    uint64_t loadedEnd = DataAddress + tuneBytes;
    // Uses the full file size, not the placed length, then rounds down to even: size 0x1235 gives
    // 0x30000 + 0x1235 + 256 = 0x31335, so 0x31334.
    const uint64_t sampleAddress = (file.Size() + DataAddress + SampleGap) & ~uint64_t(1);
    const std::optional<std::string> samplePath = FindSampleFile(path);
    // A sample file that no longer fits behind the tune is left out, as a missing one is.
    if (samplePath && sampleAddress < end) {
        const RegularFile samples(*samplePath, EmptyFile::Allowed);
        if (!samples) return Refused(PluginInitFailed);
        const uint64_t sampleBytes = std::min<uint64_t>(samples.Size(), end - sampleAddress);
        if (samples.ReadAt(ram + sampleAddress, sampleBytes, 0) != sampleBytes)
            return Refused(PluginInitFailed);
        tune.SampleAddress = uint32_t(sampleAddress);
        tune.SampleLength = uint32_t(sampleBytes);
        loadedEnd = sampleAddress + sampleBytes;
    }
    // The length covers tune, gap and samples, up to the last byte loaded.
    if (!PlaceReplayRoutine(ram, LoadAddress, routine, uint32_t(loadedEnd - DataAddress)))
        return Refused(PluginInitFailed);
    machine.MachineType = 1; // vectors only: an Amiga tune
    machine.PrepareMemory(ram, EmuMachine::RamSize);
    tune.Result = PluginSuccess;
    return tune;
}

bool InitSubtune(EmuMachine& machine, const TuneLoad& tune, int32_t subtune) {
    machine.ResetContext(0);
    PrepareReplayCall(machine.MainContext, machine.RamTop, LoadAddress + ReplayInitEntry, InitSr);
    // SampleAddress is 0 when the load placed no sample file.
    machine.MainContext.A[0] = DataAddress;
    machine.MainContext.A[1] = tune.SampleAddress;
    machine.MainContext.D[0] = uint32_t(subtune);
    machine.MainContext.D[1] = tune.Variant;
    return machine.RunMain(InitBudgetMilliseconds);
}

} // namespace hippel
