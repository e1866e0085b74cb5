/*
 * Reads a TFMX song file's slot table into a song list and places a song/sample pair with the
 * replay routine in the machine's RAM. SlotsFromFile reads the start and end words, SongList picks
 * the playable slots and InitSlotValue turns a subtune into the init's D0. LoadPair must come
 * before InitSong. It fills RAM, records where the samples went and which slots are songs, and
 * InitSong then calls the routine's init with those values.
 */
#include "plugins/tfmx/TfmxPair.h"

#include "machine/EmuMachine.h"
#include "platform/files/RegularFile.h"
#include "plugins/common/PluginInterface.h"
#include "plugins/common/ReplayToolkit.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace tfmx {

namespace {

constexpr std::array<const char*, 8> Extensions = {"tfx", "tfmx", "mdat"};
constexpr uint32_t SampleGap = TfmxSampleGap;

PairLoad Refused(int32_t result) {
    PairLoad pair;
    pair.Result = result;
    return pair;
}

// The word is big-endian: bytes 0x12 0x34 give 0x1234. Offsets past the span read as 0, so a short
// header yields empty slots.
uint16_t WordAt(std::span<const uint8_t> file, size_t offset) {
    const auto byte = [&](size_t at) { return at < file.size() ? file[at] : uint8_t(0); };
    return uint16_t(byte(offset) << 8 | byte(offset + 1));
}

} // namespace

// Slot i's start word is at 0x100 + 2i and its end word at 0x140 + 2i, so slot 31's end word
// finishes at 0x180.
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
        // Example: slots {0,5}, {0,5}, {6,3}, {0,0}, {7,9} give songs 0 and 4. Slot 1 repeats slot
        // 0's start, slot 2 ends before it starts and slot 3 is both 0.
        if (slot.End < slot.Start || slot.Start + slot.End == 0) continue;
        const bool seen =
            std::any_of(songs.begin(), songs.end(), [&](int s) { return slots[s].Start == slot.Start; });
        if (!seen) songs.push_back(int(i));
    }
    return songs;
}

uint32_t InitSlotValue(const std::vector<int>& songs, int32_t subtune) {
    // With songs 0 and 4, subtune 2 gives 5. A subtune of 0, a negative one or one past the list
    // gives 0xFFFFFFFF, which the routine reads as -1.
    if (subtune < 1 || size_t(subtune) > songs.size()) return 0xFFFFFFFF;
    return uint32_t(songs[size_t(subtune) - 1] + 1);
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
    // The samples start one gap behind the song, rounded down to an even address. A song of 0x1235
    // bytes gives 0x1B000 + 0x1235 + 0x100 = 0x1C335, which is rounded to 0x1C334.
    const uint64_t sampleAddress =
        (std::min<uint64_t>(song.Size(), end) + DataAddress + SampleGap) & ~uint64_t(1);
    if (sampleAddress >= end) return Refused(PluginInitFailed);
    const RegularFile samples(*samplePath);
    if (!samples) return Refused(PluginInitFailed);
    const uint64_t sampleBytes = std::min<uint64_t>(samples.Size(), end - sampleAddress);
    if (samples.ReadAt(ram + sampleAddress, sampleBytes, 0) != sampleBytes) return Refused(PluginInitFailed);
    // This length counts the song, the gap and the samples, which is what the routine's
    // data-length slot expects.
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
    // SR 0x2700 runs the init in supervisor mode with every interrupt level masked. The init gets
    // the song file in A0, the samples in A1 and the slot value in D0.
    PrepareReplayCall(machine.MainContext, machine.RamTop, LoadAddress + ReplayInitEntry, InitSr);
    machine.MainContext.A[0] = DataAddress;
    machine.MainContext.A[1] = pair.SampleAddress;
    machine.MainContext.D[0] = InitSlotValue(pair.Songs, subtune);
    return machine.RunMain(InitBudgetMilliseconds);
}

} // namespace tfmx
