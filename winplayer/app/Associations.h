// The desktop entries through which the desktop opens tune and playlist files with the player
// (desktop ids TIV_AudioFile and TIV_PlaylistFile under $XDG_DATA_HOME/applications). Start-up
// points entries that exist at the program as it runs now; it never creates one.
#pragma once

#include <string>

// The Exec value that runs the program on the opened file, quoted as desktop entries require.
std::string DesktopExecValue(const std::string& program);

// Rewrites Exec and TryExec of the existing entries; entries that are missing or cannot be
// written are left alone.
void RefreshAssociations(const std::string& program, const std::string& dataHome);

// $XDG_DATA_HOME, else ~/.local/share.
std::string DataHome();
