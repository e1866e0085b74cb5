// Files the player and its plug-ins keep beside themselves (their settings, the default
// playlist). Where the user cannot write into that folder, the files are kept in the user's
// configuration folder instead, and what was beside the program is carried over.
#pragma once

#include <string>
#include <vector>

// Where a kept file is read and where it is written.
struct KeptFilePaths {
    std::string Read;
    std::string Write;
};

// Whether files can be written into the folder.
bool FolderWritable(const std::string& folder);

// The player's own folder in the user's configuration folder, ending in '/':
// $XDG_CONFIG_HOME/tiv/ (when that is absolute), else $HOME/.config/tiv/.
std::string UserConfigFolder();

// A file kept at the path beside: there when its folder is writable. Else it is written to the
// relative path under UserConfigFolder() (its folders created) and read from there once it
// exists there; until then it is read at beside (when given), so that what the user set there
// reaches the first write.
KeptFilePaths KeptFile(const std::string& beside, const std::string& userRelative, bool writable);

// What the plug-ins could not save of their files as they were unloaded, a sentence each for the
// user: the plug-in reports it from its library's exit handler, and the host, which unloaded it,
// takes every report there is (and so clears them) to tell them with its own.
void ReportUnsavedFile(std::string sentence);
std::vector<std::string> TakeUnsavedFiles();
