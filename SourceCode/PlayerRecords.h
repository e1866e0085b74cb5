#pragma once

// The records the player's back ends fill and read: library-table rows, back-end options, the
// loaded module's description, sub-song rows and the track record being played.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnolux {

// Numbers of the back ends (`MusicLibId`); 2 is not used.
enum MusicLibId : int { NoMusicLib = 0, MikModLib = 1, TFMXLib = 3, BASSMODLib = 4, MilkyPlayLib = 5 };

// One row of the library table: the back end's name, "MilkyPlay", "BASSMOD", "Mikmod" or "TFMX".
struct MusicLibRecord {
    std::string libcol;
    bool operator==(const MusicLibRecord&) const = default;
};

// The option controls of the back ends, one field per stored key.
struct MusicSettings {
    float mikmodReverbSetting = 0;
    float mikmodSpeedControl = 125;
    bool mikmodUse16BitOutput = true;
    bool mikmodUseHighQuality = false;
    bool mikmodUse44khzOutput = true;
    bool mikmodSetFadeOut = false;
    bool mikmodSetCheckStereo = true;
    bool mikmodSetCheckExtendedSpeed = true;
    bool mikmodSetCheckPanningEffect = true;
    bool mikmodSetCheckLooping = false;
    bool mikmodSetCheckFloat = false;
    bool mikmodSurround = false;
    bool milkyplayUseHighQuality = true;
    bool milkyplayUse44khzOutput = true;
    bool milkyplayCheckLooping = false;
    int milkyplayPlaytype = 0;
    int milkyplaySampleShift = 1;
    bool milkyplayScanSubSongs = true;
    bool milkyplay3Octaveslimit = false;
    bool milkyplay8xxEffect = true;
    bool milkyplayE8xEffect = false;
    bool bassmodUse16BitOutput = true;
    bool bassmodUseHighQuality = true;
    bool bassmodSetCheckStereo = true;
    bool bassmodSetCheckLooping = false;
    bool bassmodInterpolation = true;
    bool bassmodSurround = false;
    int bassmodPlaytype = 0;
    int bassmodPanSep = 50;
    int bassmodAmplify = 50;
    bool tfmxSetCheckStereo = true;
    bool tfmxUse16BitOutput = true;
    bool tfmxSetCheckLooping = false;
};

// The loaded module (`ModFileInfo`).
struct ModFileInfo {
    std::string CurrentPlayingLib;
    std::string Filename; // without extension
    std::string FilenameExt;
    std::string OriginalFilenameExt; // the record's file name
    std::string Fullpath;            // the file actually loaded
    int TrackCount = 0;              // "Track Count": the record's play count
    std::string TrackLength = "0:00";
    int64_t TotalTime = 0; // "Total Time", seconds (first the record's stored length)
    std::string Trackname;
    std::string Kommentar = " ";
    std::optional<int> BPM;
    int PatternCount = 0;    // "Pattern Count"
    int PositionCount = 0;   // "Position Count"
    int InstrumentCount = 0; // "Instrument Count"
    std::vector<int> TimePositions;
    int CurrentSubSong = 0;           // "Current SubSong"
    std::optional<int> TotalSubSongs; // "Total SubSongs"
    int NumberOfChannels = 0;
    std::string ModType;
    std::string PlayingMusicLib;
    int64_t RunningTime = 0;
    std::string Playlist;
};

// A row of the sub-song table.
struct SubSongRecord {
    std::string Number; // "%2d", 1-based
    int Start = 0;
    int End = 0;
    int Length = 0;
};

// A record of the library and the playlists. Its identity is its full path: folder and name.
struct TrackRecord {
    using Date = std::chrono::system_clock::time_point;
    std::string tbcol1;                  // file name
    std::string tbcol2;                  // track name
    std::string tbcol3;                  // folder
    std::string tbcol4;                  // play count
    std::optional<int64_t> tbcol_length; // 1/176400 s
    std::optional<Date> tbcol5;          // added
    std::optional<Date> tbcol6;          // last played; none is stored as ""
    int64_t tbcol_size = 0;              // bytes
    std::string tbcol_tracker;           // module type
    bool operator==(const TrackRecord&) const = default;
    std::string fullPath() const { return tbcol3.empty() ? tbcol1 : tbcol3 + "/" + tbcol1; }
    bool sameFile(const TrackRecord& other) const { return tbcol1 == other.tbcol1 && tbcol3 == other.tbcol3; }
};

} // namespace tarnolux
