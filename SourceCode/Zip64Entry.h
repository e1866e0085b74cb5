#pragma once

// Zip entries whose sizes live in a Zip64 extra field, which the system's minizip reader leaves
// unread (it reports 0xFFFFFFFF): the central record is read here and the entry inflated with
// zlib, its checksum and size checked.

#include <cstdint>
#include <optional>
#include <string>

namespace tarnolux {

struct Zip64Entry {
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t compressed = 0, uncompressed = 0, localOffset = 0;
};

// The central directory record at that position of the archive.
std::optional<Zip64Entry> readCentralRecord(const std::string& archive, uint64_t position);

enum class EntryCopy { Done, Failed, TooLarge };

// Writes the entry to target when it fits below limit - total; total grows by its size.
EntryCopy copyZip64Entry(const std::string& archive, const Zip64Entry& entry, const std::string& target,
                         uint64_t& total, uint64_t limit);

} // namespace tarnolux
