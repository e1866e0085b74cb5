// A TFMX tune on the emulated machine: the song file ("mdat", starting with "TFMX") and its
// sample file side by side in RAM, with our replay routine below them. Shared by the player's
// plug-in and the module player's TFMX back end.
//
// Memory: the routine at LoadAddress, the song file at DataAddress, the samples at the next even
// address 256 bytes behind it; nothing reaches the stack reserve at the top of RAM. The routine's
// data-length slot holds the bytes from DataAddress to the end of the samples.
#pragma once

#include "plugins/tfmx/TfmxNames.h"
#include "plugins/tfmx/replay/TfmxRoutine.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class EmuMachine;

namespace tfmx {

constexpr uint32_t LoadAddress = TfmxLoadAddress;
constexpr uint32_t DataAddress = TfmxDataAddress;
constexpr uint32_t SongSlotCount = 31; // slot 31 is never a song
constexpr uint32_t StartWords = 0x100;
constexpr uint32_t EndWords = 0x140;
constexpr uint32_t HeaderBytes = 0x200;
constexpr uint32_t SongTableEnd = 0x180; // a shorter song file holds no song
constexpr uint32_t InitBudgetMilliseconds = 2000;
constexpr uint16_t InitSr = 0x2700;

// The start and end step of each slot, as the header holds them.
struct SongSlot {
    uint16_t Start = 0;
    uint16_t End = 0;
};
using SlotTable = std::array<SongSlot, 32>;

// The header's slots from the file's bytes; bytes beyond the span count as 0.
SlotTable SlotsFromFile(std::span<const uint8_t> file);

// The songs of a file: the slots (0-based) in slot order whose end is not below their start,
// that are not both 0, and whose start no earlier song has.
std::vector<int> SongList(const SlotTable& slots);

// The value the init takes in D0 for a 1-based subtune: its slot + 1, or -1 outside the list.
uint32_t InitSlotValue(const std::vector<int>& songs, int32_t subtune);

// The title of a song file: "first_level.tfx" and "mdat.first_level" give "First level".
// splitAtLastDot as when a tune starts, else at the first dot.
std::string Title(const std::string& path, bool splitAtLastDot);

struct PairLoad {
    int32_t Result = 0; // PluginSuccess, PluginFileNotFound or PluginInitFailed
    std::vector<int> Songs;
    uint32_t SampleAddress = 0;
    uint32_t SampleLength = 0;
};

// Clears RAM and the sound chip, places song file, sample file and routine in MainRam and
// prepares it. PluginFileNotFound: the song file cannot be read; PluginInitFailed: no "TFMX"
// tag, a song file too short for its song table, no '.' in its name, no sample file, an empty
// sample file, the sample file cannot be read or no sample byte fits, or the routine is missing.
PairLoad LoadPair(EmuMachine& machine, const std::string& songPath, std::span<const uint8_t> routine);

// Calls the routine's init for a subtune (1-based) of a loaded pair; false when it did not
// return in time.
bool InitSong(EmuMachine& machine, const PairLoad& pair, int32_t subtune);

} // namespace tfmx
