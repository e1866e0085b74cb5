// The player's settings file (tiv.ini) and its values in memory.
#pragma once

#include "plugins/common/PluginApi.h"

#include <cstdint>
#include <string>

struct PlayerSettings {
    // Path
    std::string LastRecordfile;
    std::string LastSearchdir;
    // Options
    bool ForceWaveOut = true;
    bool WarnIllegalType = true;
    bool EnableToolTips = true;
    bool AutoRegisterTypes = false;
    bool SupportSwapFilenames = true;
    bool ResolveSubtunes = false;
    // Parameter
    int32_t DXReplayBufferlen = 35280;
    int32_t WaveOutBufferTime_ms = 400;
    int32_t WaveOutNrOfSoundBuffers = 8;
    std::string WaveOutDevice = "default"; // the ALSA device of the ring-buffer output
    int32_t MasterVolumeValue = 100;
    int32_t ChannelSeparationValue = 50;
    // PlaylistParameter
    int32_t PlaylistMode = 0;
    bool ShuffleMode = false;
    int32_t DefaultPlaytime = 180;
    int32_t FadeOutTime_ms = 2000;
    // MainWindow, PlaylistWindow
    int32_t WindowTop = 99999; // 99999: no position stored
    int32_t WindowLeft = 99999;
    bool WindowVisible = false;

    float TuneEndFadeStep = 1.0f; // FadeLevel taken per frame at a tune's end
};

// The ranges the setup dialog offers for the output buffers; values read outside them are clamped.
namespace settings_limits {
constexpr int32_t MinReplayBufferBytes = 7056;   // 40 ms
constexpr int32_t MaxReplayBufferBytes = 352800; // 2000 ms
constexpr int32_t MinBufferTimeMs = 200;
constexpr int32_t MaxBufferTimeMs = 2000;
constexpr int32_t MinSoundBuffers = 2;
constexpr int32_t MaxSoundBuffers = 50; // the size of the ring's tables
constexpr int32_t NoWindowPosition = 99999;
} // namespace settings_limits

float FadeStepFromMs(int32_t fadeOutMs);
int32_t FadeMsFromStep(float step);
float StereoMixFromSeparation(int32_t separation);
int32_t SeparationFromStereoMix(float stereoMix);

// Reads the file (a missing file or key gives the defaults) and sets the host's StereoMix.
void LoadPlayerSettings(const std::string& path, PlayerSettings& settings, PluginHostInfo& host);
// Writes every value back (only lines whose value changed are touched) and removes the keys of
// older versions; ChannelSeparationValue is taken from the host's StereoMix. With a source other
// than the path, the source's lines are the ones carried into the path (which is then written
// whole). False when the file cannot be written: it is then as it was, and error says why for
// the user.
bool SavePlayerSettings(const std::string& path, PlayerSettings& settings, const PluginHostInfo& host,
                        const std::string& source, std::string& error);
bool SavePlayerSettings(const std::string& path, PlayerSettings& settings, const PluginHostInfo& host,
                        const std::string& source = {});
// The interface version the plug-ins are told, after the Debug section's override.
uint16_t ReadShellVersion(const std::string& path);
