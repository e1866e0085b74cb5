// The SNDH plug-in's own settings: its output filter and the header editor's options, kept in
// an INI file beside the plug-in (or in the user's configuration folder, see SndhSettingsFiles).
#pragma once

#include "platform/win/KeptFiles.h"

#include <string>

struct SndhSettings {
    bool FilterOn = true;
    bool InterpolationOn = true;
    float Cutoff = 0.60f;    // stored as a whole percentage
    float Resonance = 0.72f; // stored as a whole percentage
    bool UpdatePlaylistEntrys = true;
    bool SaveUnpacked = false;
};

// The settings file of the plug-in file at pluginPath: the same path with the file name's
// extension replaced by ".ini" (".ini" appended when the name has none).
std::string SettingsFileName(const std::string& pluginPath);

// Where the plug-in at pluginPath reads and writes its settings: its SettingsFileName when the
// plug-in's folder can be written. Else the file of that name in the "plugins" folder of the
// user's configuration folder, read beside the plug-in until a copy has been written there.
KeptFilePaths SndhSettingsFiles(const std::string& pluginPath, bool folderWritable);
// The same for the plug-in's folder as it is.
KeptFilePaths SndhSettingsFiles(const std::string& pluginPath);

// Reads every key; a missing file or key gives its default. Percentages are not range-checked.
SndhSettings LoadSndhSettings(const std::string& fileName);
// Writes every key; with a source other than the file, the source's lines are the ones carried
// into the file (the source stays as it is). A file that would stay the same is not written.
// False when the file cannot be written: it stays as it was, and unsaved tells the user which
// file and why.
bool SaveSndhSettings(const std::string& fileName, const SndhSettings& settings, const std::string& source,
                      std::string& unsaved);
bool SaveSndhSettings(const std::string& fileName, const SndhSettings& settings,
                      const std::string& source = {});

// A stored percentage as the fraction the renderer uses, and back. Writing multiplies by
// 100.01 so that a fraction read from a whole percentage turns back into the same number.
float PercentToFraction(int percent);
int FractionToPercent(float fraction);
