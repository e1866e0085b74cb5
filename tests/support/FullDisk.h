// A disk that is full, for the tests of what cannot be written: while a FullDisk lives, files
// written by this process may grow no larger than its limit, and a write beyond it fails with
// EFBIG ("File too large") instead of ending the process.
#pragma once

#include <csignal>

#include <sys/resource.h>

class FullDisk {
  public:
    explicit FullDisk(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &Old);
        Previous = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limited{bytes, Old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &Old);
        std::signal(SIGXFSZ, Previous);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

  private:
    rlimit Old{};
    void (*Previous)(int) = nullptr;
};
