// The plug-in side of our 68000 replay routines: placing a tune file and a routine in emulated
// RAM, calling the routine's entries and reading the mailbox words it writes. The routine side
// is plugins/common/replay/ (replay.h, the entry table, add_replay_routine).
#pragma once

#include "plugins/common/replay/mailbox.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

class EmuMachine;
struct CpuContext;

// Bytes a tune file may have at most when it is loaded at dataAddress: below the stack reserve.
uint32_t ReplayDataLimit(const EmuMachine& machine, uint32_t dataAddress);

struct ReplayFileLoad {
    int32_t Result = 0;  // PluginSuccess, PluginFileNotFound or PluginFileTooLarge
    uint32_t Length = 0; // bytes read
};

// Reads a whole file into ram (file order) at address when it has fewer than limit bytes. A
// folder, pipe or device is refused at once (PluginFileNotFound); an empty file loads with
// length 0, for the format's recognition to refuse.
ReplayFileLoad LoadReplayFile(const char* path, uint8_t* ram, uint32_t address, uint32_t limit);

// The PLAYER routine a plug-in carries as a resource of its own module (shippedName); empty when
// the module or the resource is missing.
std::span<const uint8_t> ShippedPlayerRoutine(const char* shippedName, uint32_t resourceId);

// Stops whatever the Paula channels play: their blocks, DMA and modulation cleared.
void SilencePaula(EmuMachine& machine);

// Copies a routine into ram (file order) at address and notes the length of the data placed
// behind it in its entry table. False when the routine is missing or does not fit.
bool PlaceReplayRoutine(uint8_t* ram, uint32_t address, std::span<const uint8_t> routine,
                        uint32_t dataLength);

// Sets a context up for a call of code at pc: both stack pointers at the top of RAM.
void PrepareReplayCall(CpuContext& context, uint32_t ramTop, uint32_t pc, uint16_t sr);

// The 68000 word at address of RAM in the machine's word layout.
uint16_t LoadMailboxWord(const uint8_t* ram, uint32_t address);

struct TuneInfo;

// Fills the texts, the subtune count (at least 1), default subtune 1 and the rate; the other
// texts and every subtune time are cleared.
void FillTuneInfo(TuneInfo& info, const std::string& title, const char* composer, int32_t subtunes,
                  int32_t rate);

// A tune's title from its file name: the part before the first '.', or the part after it when
// the part before is one of the extensions (so "dw.my_tune" and "my_tune.dw" are both
// "My tune"); '_' becomes a space, all lower case but a first letter a-z. TitleDot::Last splits
// at the last '.' instead (a name without one then gives its whole name).
enum class TitleDot { First, Last };
std::string TitleFromFileName(const std::string& path, const std::array<const char*, 8>& extensions,
                              TitleDot split = TitleDot::First);
