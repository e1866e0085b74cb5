// Where the player finds its plug-ins and keeps its files.
#pragma once

#include <string>

// The folder of the running program, ending in '/'.
std::string ProgramFolder();

// A file kept beside the program (tiv.ini, the default playlist): there when the program's folder
// is writable, else in the user's configuration folder ($XDG_CONFIG_HOME/tiv, created on demand).
std::string ProgramDataFile(const std::string& name, const std::string& programFolder = ProgramFolder());
