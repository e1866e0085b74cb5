// Where the player finds its plug-ins and keeps its files.
#pragma once

#include "platform/win/KeptFiles.h"

#include <string>

// The folder of the running program, ending in '/'.
std::string ProgramFolder();

// Whether the player can write its files into the folder.
bool ProgramFolderWritable(const std::string& programFolder);

// Where a file kept beside the program (tiv.ini, the default playlist) is read and written.
using ProgramDataPaths = KeptFilePaths;

// Beside the program when its folder is writable. Else the file is written to the user's
// configuration folder ($XDG_CONFIG_HOME/tiv, created on demand) and read from there once it has
// been written there; until then the copy beside the program is read, so that what the user set
// in it is carried over at the first write.
ProgramDataPaths ProgramDataFiles(const std::string& name,
                                  const std::string& programFolder = ProgramFolder());
// The same for a program folder that is known to be writable or not.
ProgramDataPaths ProgramDataFiles(const std::string& name, const std::string& programFolder, bool writable);

// Where the file is written.
std::string ProgramDataFile(const std::string& name, const std::string& programFolder = ProgramFolder());
