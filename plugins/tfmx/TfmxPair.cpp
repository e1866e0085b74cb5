#include "plugins/tfmx/TfmxPair.h"

#include "machine/EmuMachine.h"
#include "platform/files/RegularFile.h"
#include "plugins/common/PluginInterface.h"
#include "plugins/common/ReplayToolkit.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <sys/stat.h>

namespace tfmx {

namespace {

constexpr std::array<const char*, 8> Extensions = {"tfx", "tfmx", "mdat"};
constexpr uint32_t SampleGap = TfmxSampleGap;

bool EqualNoCase(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

bool IsRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

struct SplitName {
    std::string Folder; // with its trailing '/', or empty
    std::string Name;
    std::string Before, After; // around the last '.'
    bool HasDot = false;
};

SplitName Split(const std::string& path) {
    SplitName split;
    const size_t slash = path.rfind('/');
    split.Folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    split.Name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = split.Name.rfind('.');
    split.HasDot = dot != std::string::npos;
    if (split.HasDot) {
        split.Before = split.Name.substr(0, dot);
        split.After = split.Name.substr(dot + 1);
    }
    return split;
}

PairLoad Refused(int32_t result) {
    PairLoad pair;
    pair.Result = result;
    return pair;
}

std::vector<std::string> SampleNames(const SplitName& song) {
    if (EqualNoCase(song.Before, "mdat")) return {"smpl." + song.After};
    std::vector<std::string> names;
    for (const char* suffix : {".smpl", ".smp", ".spl", ".sam"}) names.push_back(song.Before + suffix);
    for (const char* prefix : {"smpl.", "smp.", "spl.", "sam."}) names.push_back(prefix + song.After);
    return names;
}

uint16_t WordAt(std::span<const uint8_t> file, size_t offset) {
    const auto byte = [&](size_t at) { return at < file.size() ? file[at] : uint8_t(0); };
    return uint16_t(byte(offset) << 8 | byte(offset + 1));
}

} // namespace

bool HasTag(std::span<const uint8_t> bytes) {
    return bytes.size() >= 4 && strncasecmp(reinterpret_cast<const char*>(bytes.data()), "TFMX", 4) == 0;
}

SlotTable SlotsFromFile(std::span<const uint8_t> file) {
    SlotTable slots;
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i] = {WordAt(file, StartWords + 2 * i), WordAt(file, EndWords + 2 * i)};
    return slots;
}

std::vector<int> SongList(const SlotTable& slots) {
    std::vector<int> songs;
    for (uint32_t i = 0; i < SongSlotCount; ++i) {
        const SongSlot slot = slots[i];
        if (slot.End < slot.Start || slot.Start + slot.End == 0) continue;
        const bool seen =
            std::any_of(songs.begin(), songs.end(), [&](int s) { return slots[s].Start == slot.Start; });
        if (!seen) songs.push_back(int(i));
    }
    return songs;
}

uint32_t InitSlotValue(const std::vector<int>& songs, int32_t subtune) {
    if (subtune < 1 || size_t(subtune) > songs.size()) return 0xFFFFFFFF;
    return uint32_t(songs[size_t(subtune) - 1] + 1);
}

std::optional<std::string> FindSampleFile(const std::string& songPath) {
    const SplitName song = Split(songPath);
    if (!song.HasDot) return std::nullopt;
    std::optional<std::vector<std::string>> folder;
    for (const std::string& name : SampleNames(song)) {
        if (IsRegularFile(song.Folder + name)) return song.Folder + name;
        if (!folder) folder = RegularFilesIn(song.Folder);
        for (const std::string& file : *folder)
            if (EqualNoCase(file, name.c_str())) return song.Folder + file;
    }
    return std::nullopt;
}

std::optional<std::string> FindSongFile(const std::string& samplePath) {
    const SplitName sample = Split(samplePath);
    if (!sample.HasDot) return std::nullopt;
    for (const std::string& name : RegularFilesIn(sample.Folder)) {
        const SplitName song = Split(sample.Folder + name);
        // A song "x.y" has its samples in "x.<suffix>" or "<prefix>.y".
        if (name == sample.Name || !song.HasDot) continue;
        if (!EqualNoCase(song.Before, sample.Before.c_str()) &&
            !EqualNoCase(song.After, sample.After.c_str()))
            continue;
        const RegularFile file(sample.Folder + name);
        uint8_t tag[4] = {};
        if (!file || file.ReadAt(tag, 4, 0) != 4 || !HasTag(tag)) continue;
        const auto found = FindSampleFile(sample.Folder + name);
        if (found && Split(*found).Name == sample.Name) return sample.Folder + name;
    }
    return std::nullopt;
}

std::string Title(const std::string& path, bool splitAtLastDot) {
    return TitleFromFileName(path, Extensions, splitAtLastDot ? TitleDot::Last : TitleDot::First);
}

PairLoad LoadPair(EmuMachine& machine, const std::string& songPath, std::span<const uint8_t> routine) {
    machine.LoadAddress = LoadAddress;
    machine.DataAddress = DataAddress;
    uint8_t* ram = machine.MainRam;
    std::memset(ram, 0, EmuMachine::RamSize);
    SilencePaula(machine);
    // Song and samples stay below the stack at the top of RAM.
    const uint64_t end = DataAddress + uint64_t(ReplayDataLimit(machine, DataAddress));
    const RegularFile song(songPath, EmptyFile::Allowed);
    if (!song) return Refused(PluginFileNotFound);
    const uint64_t songBytes = std::min<uint64_t>(song.Size(), end - DataAddress);
    if (song.ReadAt(ram + DataAddress, songBytes, 0) != songBytes) return Refused(PluginFileNotFound);
    if (!HasTag({ram + DataAddress, size_t(songBytes)}) || songBytes < SongTableEnd)
        return Refused(PluginInitFailed);
    const std::optional<std::string> samplePath = FindSampleFile(songPath);
    if (!samplePath) return Refused(PluginInitFailed);
    const uint64_t sampleAddress =
        (std::min<uint64_t>(song.Size(), end) + DataAddress + SampleGap) & ~uint64_t(1);
    if (sampleAddress >= end) return Refused(PluginInitFailed);
    const RegularFile samples(*samplePath);
    if (!samples) return Refused(PluginInitFailed);
    const uint64_t sampleBytes = std::min<uint64_t>(samples.Size(), end - sampleAddress);
    if (samples.ReadAt(ram + sampleAddress, sampleBytes, 0) != sampleBytes) return Refused(PluginInitFailed);
    const uint32_t dataLength = uint32_t(sampleAddress + sampleBytes - DataAddress);
    if (!PlaceReplayRoutine(ram, LoadAddress, routine, dataLength)) return Refused(PluginInitFailed);
    PairLoad pair;
    pair.Result = PluginSuccess;
    // From the song file alone, as when it is described: in RAM a short file's header would run
    // on into the samples.
    pair.Songs = SongList(SlotsFromFile({ram + DataAddress, size_t(songBytes)}));
    machine.PrepareMemory(ram, EmuMachine::RamSize);
    pair.SampleAddress = uint32_t(sampleAddress);
    pair.SampleLength = uint32_t(sampleBytes);
    return pair;
}

bool InitSong(EmuMachine& machine, const PairLoad& pair, int32_t subtune) {
    machine.ResetContext(0);
    PrepareReplayCall(machine.MainContext, machine.RamTop, LoadAddress + ReplayInitEntry, InitSr);
    machine.MainContext.A[0] = DataAddress;
    machine.MainContext.A[1] = pair.SampleAddress;
    machine.MainContext.D[0] = InitSlotValue(pair.Songs, subtune);
    return machine.RunMain(InitBudgetMilliseconds);
}

} // namespace tfmx
