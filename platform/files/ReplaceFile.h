// Replacing a file's contents so that a failure leaves the old file as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Writes all count bytes at the descriptor's position, through interruptions; false on the first
// failure (errno says why; a write that takes nothing counts as EIO), with written telling how
// many bytes went into the file.
bool WriteFileAll(int descriptor, const void* data, size_t count, size_t& written);

// Writes bytes to a new file in the folder of path, flushes it to the disk and renames it over
// path; a symbolic link is followed, so that the link stays. The new file gets the old one's
// mode, owner and group. A file the user may not write is refused and stays as it is. A file
// with other names (hard links), one whose owner or group the new file could not get, and one
// in a folder where no new file can be made are written in place once the new contents are
// complete. On failure the old file is untouched (unless the disk fails while it is written in
// place), the new one removed, and error says why.
bool ReplaceFileContents(const std::string& path, std::span<const uint8_t> bytes, std::string& error);
