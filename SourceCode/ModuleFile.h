#pragma once

// Reading module files for identification and names: a small POSIX file, the header buffer and
// the track name at the place ModuleTrackNameTable gives.

#include "ModuleTables.h"

#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tarnolux {

class File {
  public:
    // Read-only by default: then only a regular file opens, without waiting.
    explicit File(const std::string& path, int flags = O_RDONLY, mode_t mode = 0);
    ~File() { close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    explicit operator bool() const { return fd >= 0; }
    bool close();

    // Reads up to count bytes at offset; the number read (short at the end of the file or on error).
    size_t readAt(void* buffer, size_t count, off_t offset) const;
    bool writeAt(const void* buffer, size_t count, off_t offset) const;

  private:
    int fd;
};

// The first 2047 bytes of the file in a zero-filled 2048-byte buffer.
ModuleHeader readHeader(const File& file);

// An existing regular file that may be read.
bool isReadableFile(const std::string& path);

// The raw bytes of the track name, up to its first NUL; empty when the format has none. Every
// length read from the file is bounded by what the file holds.
std::string readTrackNameBytes(const File& file, const ModuleHeader& header, const TrackNamePlace& place);

// The bytes up to the first NUL, or all of them.
std::string untilNul(const char* bytes, size_t count);

// Replaces every occurrence of `from` by `to` (same length), ignoring case; tells whether any was found.
bool replaceAllIgnoringCase(std::string& text, std::string_view from, std::string_view to);

} // namespace tarnolux
