// Replacing a file's contents so that a failure leaves the old file as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Writes bytes to a new file in the folder of path, flushes it to the disk and renames it over
// path; a symbolic link is followed, so that the link stays. The new file gets the old one's
// permissions. On failure the old file is untouched, the new one removed, and error says why.
bool ReplaceFileContents(const std::string& path, std::span<const uint8_t> bytes, std::string& error);
