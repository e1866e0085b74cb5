#include "winplayer/engine/ProgramFolder.h"

#include "platform/win/Module.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

std::string ProgramFolder() {
    const std::string program = GetModuleFileName(GetModuleHandle(nullptr));
    return program.substr(0, program.find_last_of('/') + 1);
}

bool ProgramFolderWritable(const std::string& programFolder) {
    return !programFolder.empty() && access(programFolder.c_str(), W_OK) == 0;
}

ProgramDataPaths ProgramDataFiles(const std::string& name, const std::string& programFolder) {
    return ProgramDataFiles(name, programFolder, ProgramFolderWritable(programFolder));
}

ProgramDataPaths ProgramDataFiles(const std::string& name, const std::string& programFolder, bool writable) {
    if (writable) return {programFolder + name, programFolder + name};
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
    const std::string written = (folder / name).string(), beside = programFolder + name;
    const bool carriedOver = std::filesystem::exists(written, error);
    if (carriedOver || programFolder.empty() || !std::filesystem::exists(beside, error))
        return {written, written};
    return {beside, written};
}

std::string ProgramDataFile(const std::string& name, const std::string& programFolder) {
    return ProgramDataFiles(name, programFolder).Write;
}
