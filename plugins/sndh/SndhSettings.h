// The SNDH plug-in's own settings: its output filter and the header editor's options, kept in
// an INI file beside the plug-in.
#pragma once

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

// Reads every key; a missing file or key gives its default. Percentages are not range-checked.
SndhSettings LoadSndhSettings(const std::string& fileName);
// Writes every key; false when the file cannot be written.
bool SaveSndhSettings(const std::string& fileName, const SndhSettings& settings);

// A stored percentage as the fraction the renderer uses, and back. Writing multiplies by
// 100.01 so that a fraction read from a whole percentage turns back into the same number.
float PercentToFraction(int percent);
int FractionToPercent(float fraction);
