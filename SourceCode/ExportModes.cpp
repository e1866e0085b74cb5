#include "ExportModes.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

namespace tarnolux {

namespace {

// The kernel tells the umask without changing it; only where it cannot, it is set and put back
// (still single-threaded here, as static objects are made before main).
mode_t readUmask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) != 0) continue;
        try {
            return mode_t(std::stoul(line.substr(6), nullptr, 8)) & 0777;
        } catch (...) {
            break;
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

const mode_t kStartUmask = readUmask();

} // namespace

mode_t startUmask() {
    return kStartUmask;
}

bool createExportFolder(const std::string& path) {
    std::filesystem::path built;
    std::error_code error;
    for (const auto& part : std::filesystem::path(path).lexically_normal()) {
        built /= part;
        if (part.empty() || std::filesystem::exists(built, error)) continue;
        if (::mkdir(built.c_str(), 0700) != 0) return std::filesystem::is_directory(path, error);
        ::chmod(built.c_str(), 0777 & ~kStartUmask);
    }
    return std::filesystem::is_directory(path, error);
}

void setExportFileMode(const std::string& path) {
    ::chmod(path.c_str(), 0666 & ~kStartUmask);
}

} // namespace tarnolux
