#pragma once

// The general preferences: one value per user-defaults key, read at start-up and written at quit.
// The keys of the library table and the program version are written here too, from the values the
// controller hands over; the playlists' own keys are the store's.

#include <optional>
#include <string>
#include <vector>

namespace mac {
class PropertyList;
}

namespace tarnolux {

// Raw bytes of an archived colour or font.
struct ArchivedData {
    std::string bytes;
    bool operator==(const ArchivedData&) const = default;
};

struct GeneralSettings {
    bool SetShowPlaylist = true;
    bool CheckLoadTrack = false;
    bool UsingCache = true;
    bool DeleteCache = false;
    bool Subdirs = true;
    bool RemeberLastPlayList = true;
    int64_t PlayType = 0;
    bool SetDockWindows = false;
    bool SetCheckDockWindows = true;
    bool SetCheckAppleScript = false;
    std::string TextAppleScript = kDefaultAppleScriptText;
    std::string LastPlayList;
    bool SetExtensionCheck = true;
    bool SetAlwaysonTop = false;
    double TransparenzWindow = 1.0;
    double IconFileSize = 16;
    bool CheckAutoUpdate = false;
    bool CheckWindowMode = true;
    bool CheckBrushed = false;
    ArchivedData ColorForFrequenzBars{"#3080ff"};
    ArchivedData ColorForFrequenzBack{"#000000"};
    std::string SetConvertPath;
    std::string SetConvertOutput;
    bool SetConvertAA = true;
    bool SetConvertFreq = true;
    bool SetConvertFormat = true;
    bool SetConvertStereo = true;
    bool SetImportiTunes = false;
    bool SetConvertUseTrackname = false;
    bool SetAutoCheckLib = true;
    double VolumeSetting = 100;
    bool SetUseMusicPlace = false;
    bool SetAutoUnzip = false;
    std::string TextMusicPlace;
    int64_t ConvertVolume = 100;
    int64_t ConvertReverb = 0;
    std::string StatusText = "\"%s\" %tc/%to (%pc/%po)";
    ArchivedData PlaylistFont;
    ArchivedData StatusTextFont;
    int64_t convertRadioWith = 2;
    int64_t exportHTMLSongname = 1;
    bool checkHideExtensions = false;
    std::optional<int64_t> tableDockIconsIndex;
    int64_t DrawerWidth = 140;
    bool OverwriteFiles = false;
    bool menuStatusbar = true;
    int64_t statusLineMode = 1;
    std::string SelectedPrefToolbarItem = "General";

    // Handed over by the controller at quit, read by it at start.
    std::optional<int64_t> SelectLibIndex;
    std::optional<std::vector<std::string>> TableLibs;
    std::string activePlaylist; // written as "LastPlayList" while that is remembered
    std::string PlayerVersion;

    // The default chat status template.
    static constexpr const char* kDefaultAppleScriptText = "Playing : %s from %p";

    // Reads the keys: the settings kept since the last quit only when "id" holds 1, the window
    // and library keys always. Returns whether "id" held 1.
    bool restore(const mac::PropertyList& defaults);
    // Writes "id" = 1 and every key, in the table's order.
    void write(mac::PropertyList& defaults) const;
};

// The user-defaults key of every general setting, in the order they are written.
std::vector<std::string> generalSettingsKeys(bool rememberLastPlaylist);

} // namespace tarnolux
