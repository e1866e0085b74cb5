// The fuzz input as a file, for parsers that take a path: an in-memory file reached through
// /proc, rewritten for every input.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

class FuzzInputFile {
  public:
    FuzzInputFile() : Descriptor(memfd_create("fuzz-input", MFD_CLOEXEC)) {
        if (Descriptor < 0) std::abort();
        Path = "/proc/self/fd/" + std::to_string(Descriptor);
    }
    ~FuzzInputFile() { ::close(Descriptor); }
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    // Makes the file hold exactly these bytes; its path.
    const std::string& Hold(const uint8_t* data, size_t size) {
        if (::ftruncate(Descriptor, 0) != 0 ||
            (size > 0 && ::pwrite(Descriptor, data, size, 0) != ssize_t(size)))
            std::abort();
        return Path;
    }

  private:
    int Descriptor;
    std::string Path;
};
