// Paths that name no ordinary file: a named pipe, a folder, a device and an empty file, for the
// tests that make sure every reader refuses them at once. Opening a named pipe for reading waits
// for a writer; should a reader do so, a watchdog opens the pipe for writing after a while so that
// the test ends, and the test fails.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

struct SpecialFile {
    const char* Kind;
    std::string Path;
    bool Empty; // an empty regular file rather than no regular file at all
};

class SpecialFiles {
  public:
    // The names carry extension (".sndh", ".mod" ...) so that readers going by it take them.
    explicit SpecialFiles(const std::string& extension) {
        Folder = std::filesystem::temp_directory_path() /
                 ("tiv-special-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(Folder / ("folder" + extension));
        std::ofstream(Folder / ("empty" + extension));
        Pipe = (Folder / ("pipe" + extension)).string();
        if (::mkfifo(Pipe.c_str(), 0600) != 0) ADD_FAILURE() << "cannot make a named pipe";
        All = {{"named pipe", Pipe, false},
               {"folder", (Folder / ("folder" + extension)).string(), false},
               {"device", "/dev/null", false},
               {"empty file", (Folder / ("empty" + extension)).string(), true}};
        Watchdog = std::thread([this] { Watch(); });
    }

    ~SpecialFiles() {
        {
            std::lock_guard guard(Lock);
            Done = true;
        }
        Wake.notify_all();
        Watchdog.join();
        EXPECT_FALSE(Blocked) << "a reader waited on the named pipe " << Pipe;
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }

    // Moves the named pipe to path (All keeps the old one); the watchdog follows it.
    void MovePipe(const std::string& path) {
        std::lock_guard guard(Lock);
        std::filesystem::rename(Pipe, path);
        Pipe = path;
    }

    SpecialFiles(const SpecialFiles&) = delete;
    SpecialFiles& operator=(const SpecialFiles&) = delete;

    std::vector<SpecialFile> All;

  private:
    void Watch() {
        std::unique_lock guard(Lock);
        while (!Wake.wait_for(guard, std::chrono::seconds(10), [this] { return Done; })) {
            // Succeeds only while a reader has the pipe open; the reader then sees its end.
            const int fd = ::open(Pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
                Blocked = true;
            }
        }
    }

    std::filesystem::path Folder;
    std::string Pipe;
    std::mutex Lock;
    std::condition_variable Wake;
    bool Done = false;
    bool Blocked = false;
    std::thread Watchdog;
};
