/*
 * Reads and writes the SNDH plug-in's INI settings. SndhSettingsFiles takes the file name from the
 * plug-in's path and lets KeptFile pick between beside the plug-in and the configuration folder.
 * LoadSndhSettings reads six keys with their defaults, and SaveSndhSettings sets the same six keys
 * on one loaded IniFile and saves it once. Filter amounts are stored as whole percentages and used
 * as fractions.
 */
#include "plugins/sndh/SndhSettings.h"

#include "platform/win/Profile.h"

#include <optional>
#include <string>

namespace {

constexpr const char* Filter = "Filter";
constexpr const char* HeaderEdit = "HeaderEdit";

} // namespace

std::string SettingsFileName(const std::string& pluginPath) {
    const size_t slash = pluginPath.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = pluginPath.find_last_of('.');
    // A dot before the name's start belongs to a folder: "a.b/plugin" gives "a.b/plugin.ini",
    // while "dir/ostrel.tiv" gives "dir/ostrel.ini".
    if (dot == std::string::npos || dot < nameStart) return pluginPath + ".ini";
    return pluginPath.substr(0, dot) + ".ini";
}

KeptFilePaths SndhSettingsFiles(const std::string& pluginPath, bool folderWritable) {
    const std::string beside = SettingsFileName(pluginPath);
    // With no slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole name goes
    // under "plugins/".
    return KeptFile(beside, "plugins/" + beside.substr(beside.find_last_of('/') + 1), folderWritable);
}

KeptFilePaths SndhSettingsFiles(const std::string& pluginPath) {
    const size_t slash = pluginPath.find_last_of('/');
    // The folder keeps its trailing slash; a bare file name means the current folder.
    return SndhSettingsFiles(
        pluginPath, FolderWritable(slash == std::string::npos ? "." : pluginPath.substr(0, slash + 1)));
}

float PercentToFraction(int percent) {
    return float(percent * 0.01);
}

int FractionToPercent(float fraction) {
    // Truncates, so the 0.01 extra absorbs float error: 0.29f is 0.28999999, which times 100 gives
    // 28 but times 100.01 gives 29.
    return int(fraction * 100.01);
}

SndhSettings LoadSndhSettings(const std::string& fileName) {
    const char* file = fileName.c_str();
    SndhSettings settings;
    settings.FilterOn = GetProfileBool(Filter, "FilterOn", true, file);
    settings.InterpolationOn = GetProfileBool(Filter, "InterpolationOn", true, file);
    // The defaults 60 and 72 match the struct's 0.60 and 0.72.
    settings.Cutoff = PercentToFraction(int32_t(GetPrivateProfileInt(Filter, "Cutoff_freq", 60, file)));
    settings.Resonance = PercentToFraction(int32_t(GetPrivateProfileInt(Filter, "Resonance_freq", 72, file)));
    settings.UpdatePlaylistEntrys = GetProfileBool(HeaderEdit, "UpdatePlaylistEntrys", true, file);
    settings.SaveUnpacked = GetProfileBool(HeaderEdit, "SaveUnpacked", false, file);
    return settings;
}

bool SaveSndhSettings(const std::string& fileName, const SndhSettings& settings, const std::string& source,
                      std::string& unsaved) {
    // One read and one write of the file for all six keys.
    IniFile file;
    // A source that is empty or equal to the file itself means the file is loaded and rewritten in
    // place.
    const bool carried = !source.empty() && source != fileName;
    file.Load(carried ? source : fileName);
    // Carried over from elsewhere: written whole, even when no value changed.
    const std::optional<std::string> original = carried ? std::nullopt : std::optional(file.Text());
    const auto boolean = [](bool value) { return value ? "true" : "false"; };
    file.Set(Filter, "FilterOn", boolean(settings.FilterOn));
    file.Set(Filter, "InterpolationOn", boolean(settings.InterpolationOn));
    file.Set(Filter, "Cutoff_freq", std::to_string(FractionToPercent(settings.Cutoff)));
    file.Set(Filter, "Resonance_freq", std::to_string(FractionToPercent(settings.Resonance)));
    file.Set(HeaderEdit, "UpdatePlaylistEntrys", boolean(settings.UpdatePlaylistEntrys));
    file.Set(HeaderEdit, "SaveUnpacked", boolean(settings.SaveUnpacked));
    return SaveSettingsFile(file, fileName, unsaved, original);
}

bool SaveSndhSettings(const std::string& fileName, const SndhSettings& settings, const std::string& source) {
    // The reason text is dropped, so callers of this overload only see false.
    std::string unsaved;
    return SaveSndhSettings(fileName, settings, source, unsaved);
}
