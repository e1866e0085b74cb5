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

std::optional<std::string> pathForResource(const std::string& name) {
    std::error_code error;
    auto found = [&](const fs::path& folder) -> std::optional<std::string> {
        const fs::path file = folder / name;
        if (fs::is_regular_file(file, error)) return file.string();
        return std::nullopt;
    };
    if (const char* folder = std::getenv("TARNOLUX_RESOURCES")) return found(folder);
    const std::string exe = executableFolder();
    if (exe.empty()) return std::nullopt;
    if (auto file = found(fs::path(exe) / "Resources")) return file;
    return found(fs::path(exe) / ".." / "share" / "tarnolux");
}

} // namespace mac
