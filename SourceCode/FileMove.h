#pragma once

// Moving one file to a new path without ever replacing a file that is already there.

#include <string>

namespace tarnolux {

enum class FileMoveResult {
    Moved,             // the file is at the destination and gone from the source
    SameFile,          // source and destination are one file: nothing to do
    DestinationExists, // another file has the destination's name: both stay as they were
    Failed,            // nothing moved (the source is missing or a copy failed)
};

// Renames within a file system; across file systems copies (keeping the modification time) and
// then deletes the source. A failed copy leaves no partial destination behind. error receives
// the reason of a failure.
FileMoveResult moveFileNoReplace(const std::string& source, const std::string& destination,
                                 std::string& error);

// Copies what is left to read from one open file into another; false with the system's reason
// (a full disk says so) when a read or write fails.
bool copyFileData(int from, int to, std::string& error);

} // namespace tarnolux
