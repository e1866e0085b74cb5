#pragma once

// Modes of the folders and files the exports create. A library may change the process's umask
// for its temporary files (to 0177, say) and leave it so; what the user exports must still get
// the modes the user's own umask gives. That umask is read once as the program starts.

#include <string>

#include <sys/types.h>

namespace tarnolux {

// The umask the process started with.
mode_t startUmask();

// Creates the folder and any missing folders above it, each with 0777 under the start-up umask;
// false when the folder is not there afterwards.
bool createExportFolder(const std::string& path);
// Gives a file the export created the mode 0666 under the start-up umask.
void setExportFileMode(const std::string& path);

} // namespace tarnolux
