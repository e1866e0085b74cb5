#pragma once

// Small helpers shared by the module-player tests: real test files and a scratch folder.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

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

} // namespace testsupport
