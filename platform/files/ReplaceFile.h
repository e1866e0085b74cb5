// Replacing a file's contents so that a failure leaves the old file as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Writes all count bytes at the descriptor's position, through interruptions; false on the first
// failure (errno says why; a write that takes nothing counts as EIO), with written telling how
// many bytes went into the file.
bool WriteFileAll(int descriptor, const void* data, size_t count, size_t& written);

// How ReplaceFileContents left the file.
enum class Replacement {
    Done,      // it holds the new contents
    Unchanged, // it could not be replaced, and is as it was: untouched, or its old contents put back
    Damaged,   // written in place, it holds part of the new contents: a write failed, and so did
               // putting the old contents back
    Differs,   // it no longer holds the contents expected (replaced, written to, or gone): it is
               // left as it is
};

// Writes bytes to a new file in the folder of path, flushes it to the disk and renames it over
// path; a symbolic link is followed, so that the link stays. The new file gets the old one's
// mode, owner and group. A file the user may not write is refused and stays as it is. A file
// with other names (hard links), one whose owner or group the new file could not get, and one
// in a folder where no new file can be made are written in place: only once the file system
// holds room for all of the new contents, and where a write still fails, the old contents are
// put back. With expected, the file must exist and hold exactly those bytes, else nothing is
// written. Unless Done, error says why.
Replacement ReplaceFileContents(const std::string& path, std::span<const uint8_t> bytes, std::string& error,
                                std::optional<std::span<const uint8_t>> expected = std::nullopt);

// The sentence that tells the user what a replacement that was not done left on the disk, as
// "The file on disk is unchanged."
const char* FileLeftSentence(Replacement replacement);
