/*
 * Finds the resource files the program ships with. An environment variable can name the one folder
 * that is searched; otherwise the search runs from the executable's folder, which is read from the
 * /proc/self/exe link.
 */
#include "Bundle.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace mac {

namespace fs = std::filesystem;

std::string executableFolder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return self.parent_path().string();
}

std::optional<std::string> pathForResource(const std::string& name, const std::string& programFolder) {
    // An unknown executable folder gives nothing, rather than a search relative to the working
    // folder.
    if (programFolder.empty()) return std::nullopt;
    std::error_code error;
    for (const fs::path& folder :
         {fs::path(programFolder) / "Resources", fs::path(programFolder) / ".." / "share" / "tarnolux"}) {
        const fs::path file = folder / name;
        if (fs::is_regular_file(file, error)) return file.string();
    }
    return std::nullopt;
}

std::optional<std::string> pathForResource(const std::string& name) {
    if (const char* folder = std::getenv("TARNOLUX_RESOURCES")) {
        std::error_code error;
        const fs::path file = fs::path(folder) / name;
        if (fs::is_regular_file(file, error)) return file.string();
        return std::nullopt;
    }
    return pathForResource(name, executableFolder());
}

} // namespace mac
