// A Hippel tune (TFMX or COSO) on the emulated machine: the tune file, a sample file found
// beside it and our replay routine, with the init called for a subtune and the variant the
// file's extension names.
//
// Memory: the routine at LoadAddress, the tune at DataAddress, the samples at the even address
// 256 bytes behind the tune; nothing reaches the stack reserve at the top of RAM. The routine's
// data-length slot holds the bytes from DataAddress to the end of the last byte loaded.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

class EmuMachine;

namespace hippel {

constexpr uint32_t LoadAddress = 0x10000;
constexpr uint32_t DataAddress = 0x30000;
constexpr uint32_t TuneBytes = 0xD0000; // read at most this much of a tune file
constexpr uint32_t SampleGap = 256;
constexpr uint32_t InitBudgetMilliseconds = 2000;
constexpr uint16_t InitSr = 0x2700;

// In this order; a file's extension's position is the variant the routine plays.
constexpr std::array<const char*, 8> Extensions = {"hip", "soc", "sco", "scw", "hiw", "h7v", "", ""};
constexpr uint32_t SevenVoiceVariant = 5;

// Whether the file's name (without its folder) holds a '.'.
bool NameHasDot(const std::string& path);

// The variant a file's extension (behind its last '.', without regard to case) names: 0-5,
// 6 for a name ending in '.', nothing without a '.' or for another extension.
std::optional<uint32_t> VariantOf(const std::string& path);

// The title: the name ahead of its first '.', '_' as spaces, lower case with a first letter
// a-z made upper case.
std::string Title(const std::string& path);

// The subtune count of a file's bytes: the byte 0x11 behind the first "TFM" (or behind the
// "MMME" sub-header of an ST COSO file), read as two decimal digits; nothing when neither is
// there.
std::optional<int32_t> SubtuneCount(std::span<const uint8_t> bytes);

// The sample file for a tune: a file beside it named <prefix>00.s*, where the prefix is the
// tune's name up to its first digit (empty without a digit); names match without regard to case, the first in
// name order wins.
std::optional<std::string> FindSampleFile(const std::string& tunePath);

struct TuneLoad {
    int32_t Result = 0; // PluginSuccess, PluginFileNotFound or PluginInitFailed
    uint32_t Variant = 0;
    uint32_t TuneLength = 0;    // bytes of the tune placed
    uint32_t SampleAddress = 0; // 0 without a sample file
    uint32_t SampleLength = 0;
};

// Clears RAM and the sound chip, places tune, sample file and routine in MainRam and prepares
// it. PluginFileNotFound: the tune cannot be read; PluginInitFailed: no '.' in its name, an
// extension outside the list, a sample file that cannot be read, or no routine.
TuneLoad LoadTune(EmuMachine& machine, const std::string& path, std::span<const uint8_t> routine);

// Calls the routine's init for a subtune (1-based) of a loaded tune; false when it did not
// return in time.
bool InitSubtune(EmuMachine& machine, const TuneLoad& tune, int32_t subtune);

} // namespace hippel
