#include "winplayer/engine/ProgramFolder.h"

#include "platform/win/Module.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

std::string ProgramFolder() {
    const std::string program = GetModuleFileName(GetModuleHandle(nullptr));
    return program.substr(0, program.find_last_of('/') + 1);
}

std::string ProgramDataFile(const std::string& name, const std::string& programFolder) {
    if (!programFolder.empty() && access(programFolder.c_str(), W_OK) == 0) return programFolder + name;
    std::filesystem::path folder;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        folder = config;
    else if (const char* home = std::getenv("HOME"); home != nullptr)
        folder = std::filesystem::path(home) / ".config";
    else
        folder = "/tmp";
    folder /= "tiv";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return (folder / name).string();
}
