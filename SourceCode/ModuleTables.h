#pragma once

// The tables that tell a module file's format from its header, where its track name lies and
// what the tracker that made it is called.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarnolux {

// A short text naming a module format ("IT", "M.K.", "669if", ...); see ModuleSignatureTable.
using ModuleTypeId = std::string;

// Identification looks at the first 2047 bytes of a file, held in a zero-filled 2048-byte buffer.
constexpr size_t kModuleHeaderSize = 2048;
constexpr size_t kModuleHeaderRead = kModuleHeaderSize - 1;
using ModuleHeader = std::array<uint8_t, kModuleHeaderSize>;

struct ModuleSignature {
    uint16_t offset;
    std::string_view bytes; // compared exactly; empty for the last-resort test
    std::string_view id;
    bool (*furtherTest)(const ModuleHeader&); // null when the bytes decide alone
};

// Header tests in the order they are tried; the first row that matches gives the id.
extern const std::span<const ModuleSignature> ModuleSignatureTable;

std::optional<std::string_view> matchModuleSignature(const ModuleHeader& header);

// The ten ids of the MOD family, which share the information key "MOD".
bool isModFamily(std::string_view id);

// Where a format keeps its track name.
struct TrackNamePlace {
    enum class Length {
        None,       // the format has no track name
        Fixed,      // `length` bytes at `offset`
        SignedByte, // length is the signed byte at `lengthAt`; negative means no name
        Word,       // length is the little-endian 16-bit value at `lengthAt`
        AhxPointer, // the name starts where the big-endian 16-bit value at offset 4 points
    };
    Length kind = Length::None;
    uint32_t offset = 0;
    uint32_t length = 0;
    uint32_t lengthAt = 0;
};

TrackNamePlace ModuleTrackNameTable(std::string_view id);

// Display name of the tracker or format; nothing when the table has no row for the id.
std::optional<std::string> ModuleTypeNameTable(std::string_view id, const ModuleHeader& header);

// Little-endian 16-bit value and signed byte of the header (the buffer is zero beyond the file).
uint16_t headerWord(const ModuleHeader& header, size_t offset);
int8_t headerByte(const ModuleHeader& header, size_t offset);

// Text helpers shared by the name readers.
std::string removeTrailingBlanks(std::string text);
std::string replacePlaceholderIgnoringCase(std::string text, std::string_view placeholder,
                                           std::string_view value);

} // namespace tarnolux
