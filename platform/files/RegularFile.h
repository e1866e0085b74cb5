// Reading files that must be ordinary files. A path given by the user may name a folder, a named
// pipe or a device: opening a pipe for reading waits for a writer, and a device may never end.
// Such paths are refused at once, before anything is opened or read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class FileRefusal {
    None,
    CannotOpen, // missing, or no permission to read it
    Folder,
    NotRegular, // a named pipe, a device or a socket
    Empty,      // refused only where an empty file cannot be what the reader wants
};

// A short text for messages, e.g. "is a folder".
const char* FileRefusalText(FileRefusal refusal);

enum class EmptyFile { Refused, Allowed };

// The names of the regular files in a folder (the current one when empty), in name order; none
// when it cannot be read.
std::vector<std::string> RegularFilesIn(const std::string& folder);

// Reads up to count bytes at offset from an open descriptor, through interruptions; the number
// read (short at the end or on an error).
size_t ReadFileAt(int descriptor, void* buffer, size_t count, uint64_t offset);

class RegularFile {
  public:
    // Opens path for reading; never waits. Check with operator bool, the reason with Refusal().
    explicit RegularFile(const std::string& path, EmptyFile empty = EmptyFile::Refused);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    explicit operator bool() const { return Descriptor >= 0; }
    FileRefusal Refusal() const { return Reason; }
    uint64_t Size() const { return Length; } // when opened

    size_t ReadAt(void* buffer, size_t count, uint64_t offset) const {
        return ReadFileAt(Descriptor, buffer, count, offset);
    }
    // Reads the whole file into buffer, which holds Size() bytes.
    bool ReadAll(void* buffer) const { return ReadAt(buffer, size_t(Length), 0) == Length; }
    // Gives the open descriptor to the caller, who closes it; -1 when refused.
    int Release();

  private:
    int Descriptor = -1;
    uint64_t Length = 0;
    FileRefusal Reason = FileRefusal::None;
};
