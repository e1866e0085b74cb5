// Loading SNDH tunes: their header into a TuneInfo, and the tune itself into the machine with
// its initialisation run.
#pragma once

#include "plugins/common/PluginInterface.h"
#include "plugins/sndh/SndhHeaderParser.h"

#include <cstdint>
#include <span>
#include <string>

class EmuMachine;

namespace sndh {

constexpr uint32_t TuneLoadAddress = 0x10000;
constexpr uint32_t TuneDataAddress = 0x40000;
constexpr uint32_t DosoundAddress = 0x2000;
constexpr uint32_t DosoundResourceId = 5022;
// Tunes (packed or not, and unpacked) below these sizes fit: the header reader works in the
// upper half of the second memory, a tune plays from LoadAddress to the end of the main memory.
constexpr uint32_t InfoSizeLimit = 0x80000;
constexpr uint32_t TuneSizeLimit = 0x100000 - TuneLoadAddress;
// Emulated time the tune's initialisation may take.
constexpr uint32_t InitBudgetMilliseconds = 10000;

// Copies the header's values into info (texts cut to fit their fields).
void StoreHeader(const SndhHeader& header, TuneInfo& info);

// The header of a tune file, read in the second memory only (so it may run while a tune
// plays). PluginSuccess, PluginFileNotFound (also for a folder, pipe or device, refused without
// waiting) or PluginFileTooLarge (also for an empty file, packed data that is damaged, and a tune
// whose init or play entry, the branch at its offset 0 or 8, leads outside it).
int32_t ReadTuneInfo(EmuMachine& machine, TuneInfo& info, const std::string& path);

struct LoadResult {
    int32_t Result = PluginSuccess; // PluginSuccess, PluginTagMissing or a failure
    bool Initialised = false;       // the tune's init routine returned in time
};

// Loads the tune into the main memory, clears the sound registers, places the sound-command
// player (dosound, may be empty) at 0x2000, starts Timer C at 200 Hz and runs the init routine
// of the subtune. Files are refused as ReadTuneInfo refuses them. With PluginFileNotFound or
// PluginFileTooLarge nothing is loaded (the machine keeps what it held) and info is untouched;
// PluginTagMissing (no "SNDH" in the first bytes) still loads and initialises; PluginInitFailed
// when the init routine did not return in time.
LoadResult LoadTune(EmuMachine& machine, TuneInfo& info, const std::string& path, int32_t subtune,
                    std::span<const uint8_t> dosound);

} // namespace sndh
