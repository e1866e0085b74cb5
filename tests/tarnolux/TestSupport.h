#pragma once

// Small helpers shared by the module-player tests: real test files and a scratch folder; the small
// file system of tests/support.

#include "../support/SmallFileSystem.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

inline std::string testdata(std::string_view relative) {
    return std::string(TIV_TESTDATA "/") + std::string(relative);
}

inline std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder() {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() / ("tarnolux-test-" + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::filesystem::path target = path_ / name;
        std::filesystem::create_directories(target.parent_path());
        std::ofstream out(target, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return target.string();
    }

  private:
    std::filesystem::path path_;
};

// Builds file contents byte by byte; the file grows to whatever is written.
class Bytes {
  public:
    explicit Bytes(size_t size = 0) : data(size, 0) {}
    Bytes& put(size_t offset, std::string_view text) {
        grow(offset + text.size());
        std::copy(text.begin(), text.end(), data.begin() + static_cast<std::ptrdiff_t>(offset));
        return *this;
    }
    Bytes& byte(size_t offset, uint8_t value) {
        grow(offset + 1);
        data[offset] = value;
        return *this;
    }
    Bytes& wordLE(size_t offset, uint16_t value) {
        return byte(offset, value & 0xFF).byte(offset + 1, value >> 8);
    }
    Bytes& wordBE(size_t offset, uint16_t value) {
        return byte(offset, value >> 8).byte(offset + 1, value & 0xFF);
    }
    operator const std::vector<uint8_t>&() const { return data; }
    std::vector<uint8_t> data;

  private:
    void grow(size_t size) {
        if (data.size() < size) data.resize(size, 0);
    }
};

// A copy of the bytes with a change applied.
inline Bytes with(Bytes bytes, const std::function<void(Bytes&)>& change) {
    change(bytes);
    return bytes;
}

// The processes other than this one whose environment holds the entry ("NAME=value"): what a test
// started with a variable of its own set, and what those started in turn.
inline std::vector<int> processesWithEnvironment(const std::string& entry) {
    std::vector<int> found;
    std::error_code error;
    for (const auto& dir : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = dir.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == ::getpid())
            continue;
        std::ifstream environ(dir.path() / "environ", std::ios::binary);
        for (std::string variable; std::getline(environ, variable, '\0');)
            if (variable == entry) {
                found.push_back(std::stoi(name));
                break;
            }
    }
    return found;
}

// The parent of a running process, 0 when it is gone.
inline int parentOf(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name = line.rfind(')'); // the program's name may hold blanks and parentheses
    if (name == std::string::npos) return 0;
    std::istringstream rest(line.substr(name + 1));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    return parent;
}

// Waits up to five seconds for done() to hold.
inline bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 100 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
}

} // namespace testsupport
