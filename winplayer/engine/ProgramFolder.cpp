/*
 * Finds the running program's folder and, through KeptFile, decides where a data file kept beside
 * it is read and written. The decision depends on whether that folder is writable.
 */
#include "winplayer/engine/ProgramFolder.h"

#include "platform/win/Module.h"

std::string ProgramFolder() {
    const std::string program = GetModuleFileName(GetModuleHandle(nullptr));
    // The trailing slash is kept; with no slash at all the result is empty.
    return program.substr(0, program.find_last_of('/') + 1);
}

bool ProgramFolderWritable(const std::string& programFolder) {
    return FolderWritable(programFolder);
}

ProgramDataPaths ProgramDataFiles(const std::string& name, const std::string& programFolder) {
    return ProgramDataFiles(name, programFolder, ProgramFolderWritable(programFolder));
}

ProgramDataPaths ProgramDataFiles(const std::string& name, const std::string& programFolder, bool writable) {
    // An empty folder that is not writable passes an empty path beside the program.
    return KeptFile(programFolder.empty() && !writable ? std::string() : programFolder + name, name,
                    writable);
}

std::string ProgramDataFile(const std::string& name, const std::string& programFolder) {
    return ProgramDataFiles(name, programFolder).Write;
}
