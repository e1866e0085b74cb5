/*
 * Reads the player's settings from an INI-style profile into PlayerSettings and writes them back.
 * Values outside their ranges are either clamped or replaced by the default. Saving goes through
 * SettingsWriter, which collects changes in memory and rewrites a line only when the file does not
 * already read as the new value. Loading pushes the channel separation into the host's shared
 * StereoMix. Saving reads the separation back from StereoMix and derives the fade time from
 * TuneEndFadeStep, so the values the audio side holds are the ones stored.
 */
#include "winplayer/engine/PlayerSettings.h"

#include "plugins/common/PluginInterface.h"
#include "platform/win/Profile.h"
#include "platform/win/SharedField.h"

#include <algorithm>
#include <optional>

namespace {

using namespace settings_limits;

// A missing file or key gives defaultValue; the profile's result is converted to int32_t.
int32_t ReadInt(const char* section, const char* key, int32_t defaultValue, const std::string& path) {
    return int32_t(GetPrivateProfileInt(section, key, defaultValue, path.c_str()));
}

std::string ReadPath(const char* section, const char* key, const char* defaultValue,
                     const std::string& path) {
    // A value longer than this buffer comes back cut to its size, as GetPrivateProfileString does.
    char buffer[260];
    GetPrivateProfileString(section, key, defaultValue, buffer, sizeof buffer, path.c_str());
    return buffer;
}

// Unlike std::clamp, an out-of-range value falls back to the default rather than the nearest
// limit: a MasterVolumeValue of 250 becomes 100, not 200.
int32_t InRangeOr(int32_t value, int32_t low, int32_t high, int32_t otherwise) {
    return value >= low && value <= high ? value : otherwise;
}

// The folder of the last chosen file, with its separator.
std::string FolderPart(const std::string& path) {
    // Example: "/home/u/tunes/a.sndh" gives "/home/u/tunes/"; a path with no slash comes back
    // whole.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(0, slash + 1);
}

// Collects the changes in memory; a key keeps its line when the file already reads as the value.
class SettingsWriter {
  public:
    // The lines come from the source; the file is written to the path.
    SettingsWriter(const std::string& path, const std::string& source) : Path(path), Source(source) {
        // Changes are compared against the source's lines, whichever file the result is written
        // to.
        File.Load(source);
        // Carried over from elsewhere: written whole, even when no value changed.
        if (source == path) Original = File.Text();
    }

    // A line whose text parses to the same number is kept as spelled. Present is needed because an
    // empty or missing key reads as the fallback 0, so without it a value of 0 would never be
    // written.
    void Int(const char* section, const char* key, int32_t value) {
        if (Present(section, key) && ReadInt(section, key, 0, Source) == value) return;
        File.Set(section, key, std::to_string(value));
    }
    void Bool(const char* section, const char* key, bool value) {
        // The fallback is the opposite of value, so a key that yields only the fallback can never
        // count as already equal.
        if (Present(section, key) && GetProfileBool(section, key, !value, Source.c_str()) == value) return;
        File.Set(section, key, value ? "true" : "false");
    }
    // A missing key gives an empty optional, which never equals the value, so the key is added.
    void Text(const char* section, const char* key, const std::string& value) {
        if (File.Get(section, key) == value) return;
        File.Set(section, key, value);
    }
    void Remove(const char* section, const char* key) { File.RemoveKey(section, key); }
    bool Has(const char* section, const char* key) const { return File.Get(section, key).has_value(); }

    // Writes the file when anything changed.
    bool Finish(std::string& error) const { return SaveSettingsFile(File, Path, error, Original); }

  private:
    bool Present(const char* section, const char* key) const {
        const auto value = File.Get(section, key);
        return value && !value->empty();
    }

    std::string Path;
    std::string Source;
    IniFile File;
    // Set only when the source is the path itself, holding the text as loaded.
    std::optional<std::string> Original;
};

} // namespace

// The output runs at 44100 frames per second, which is 44.1 frames per millisecond. 2000 ms gives
// 88200 frames, so the step is 1/88200 ≈ 1.134e-5 per frame. 0 ms gives 1.0, the whole level in
// one frame.
float FadeStepFromMs(int32_t fadeOutMs) {
    return fadeOutMs == 0 ? 1.0f : 1.0f / (float(fadeOutMs) * 44.1f);
}

// A step of 0 gives 0 ms rather than a division by zero. A result lying just under 2000 would
// truncate to 1999.
int32_t FadeMsFromStep(float step) {
    // 44.1 as the single-precision number the step was made with; the factor brings the step back
    // to the integer that was read.
    return step != 0.0f ? int32_t(1.0000001 / (double(step) * double(44.1f))) : 0;
}

// Example: separation 50 gives 0.25, 0 gives 0.5, and 100 gives 0.
float StereoMixFromSeparation(int32_t separation) {
    return float((100 - separation) * 0.005);
}

// Trace: 0.25 × 200.04… = 50.01, truncated to 50, and 100 − 50 = 50. Likewise 0.5 gives 100.02,
// then 100, then separation 0.
int32_t SeparationFromStereoMix(float stereoMix) {
    return 100 - int32_t(double(stereoMix) * 200.04000800160003);
}

void LoadPlayerSettings(const std::string& path, PlayerSettings& s, PluginHostInfo& host) {
    s.LastRecordfile = ReadPath("Path", "LastRecordfile", "", path);
    s.LastSearchdir = ReadPath("Path", "LastSearchdir", "", path);

    const char* file = path.c_str();
    s.ForceWaveOut = GetProfileBool("Options", "ForceWaveOut", true, file);
    s.WarnIllegalType = GetProfileBool("Options", "WarnIllegalType", true, file);
    s.EnableToolTips = GetProfileBool("Options", "EnableToolTips", true, file);
    s.AutoRegisterTypes = GetProfileBool("Options", "AutoRegisterTypes", false, file);
    s.SupportSwapFilenames = GetProfileBool("Options", "SupportSwapFilenames", true, file);
    s.ResolveSubtunes = GetProfileBool("Options", "ResolveSubtunes", true, file);

    // The buffer keys are clamped: a count of 0 or one beyond the ring's tables cannot work.
    s.DXReplayBufferlen = std::clamp(ReadInt("Parameter", "DXReplayBufferlen", 35280, path),
                                     MinReplayBufferBytes, MaxReplayBufferBytes) &
                          ~3;
    s.WaveOutBufferTime_ms =
        std::clamp(ReadInt("Parameter", "WaveOutBufferTime_ms", 400, path), MinBufferTimeMs, MaxBufferTimeMs);
    s.WaveOutNrOfSoundBuffers = std::clamp(ReadInt("Parameter", "WaveOutNrOfSoundBuffers", 8, path),
                                           MinSoundBuffers, MaxSoundBuffers);
    s.WaveOutDevice = ReadPath("Parameter", "WaveOutDevice", "default", path);
    // An empty device name written in the file also becomes "default".
    if (s.WaveOutDevice.empty()) s.WaveOutDevice = "default";
    s.MasterVolumeValue = InRangeOr(ReadInt("Parameter", "MasterVolumeValue", 100, path), 0, 200, 100);
    s.ChannelSeparationValue =
        InRangeOr(ReadInt("Parameter", "ChannelSeparationValue", 50, path), 0, 100, 50);
    // The audio side works with StereoMix rather than with this setting, so the value is pushed
    // there at load.
    StoreShared(host.StereoMix, StereoMixFromSeparation(s.ChannelSeparationValue));

    s.PlaylistMode = std::clamp(ReadInt("PlaylistParameter", "PlaylistMode", 0, path), 0, 2);
    // Any nonzero number turns shuffling on.
    s.ShuffleMode = ReadInt("PlaylistParameter", "ShuffleMode", 0, path) != 0;
    s.DefaultPlaytime = InRangeOr(ReadInt("PlaylistParameter", "DefaultPlaytime", 180, path), 0, 3599, 180);
    s.FadeOutTime_ms = InRangeOr(ReadInt("PlaylistParameter", "FadeOutTime_ms", 2000, path), 0, 10000, 2000);
    // From here on, the step is the fade value; saving turns it back into milliseconds.
    s.TuneEndFadeStep = FadeStepFromMs(s.FadeOutTime_ms);

    // 99999 marks "no position stored".
    s.WindowTop = ReadInt("MainWindow", "WindowTop", NoWindowPosition, path);
    s.WindowLeft = ReadInt("MainWindow", "WindowLeft", NoWindowPosition, path);
    // Negative coordinates are raised to 0 only when both are stored. For example, top −20 and
    // left 50 become 0 and 50. When either is missing, both keep what was read.
    if (s.WindowTop != NoWindowPosition && s.WindowLeft != NoWindowPosition) {
        s.WindowTop = std::max(s.WindowTop, 0);
        s.WindowLeft = std::max(s.WindowLeft, 0);
    }
    s.WindowVisible = GetProfileBool("PlaylistWindow", "WindowVisible", false, file);
}

// The error text is dropped; only success or failure is returned.
bool SavePlayerSettings(const std::string& path, PlayerSettings& settings, const PluginHostInfo& host,
                        const std::string& source) {
    std::string error;
    return SavePlayerSettings(path, settings, host, source, error);
}

bool SavePlayerSettings(const std::string& path, PlayerSettings& s, const PluginHostInfo& host,
                        const std::string& source, std::string& error) {
    // An empty source means the file is read from and written to the same path.
    SettingsWriter w(path, source.empty() ? path : source);
    if (!s.LastRecordfile.empty()) w.Text("Path", "LastRecordfile", s.LastRecordfile);
    // Only the folder of the last search is stored, ending in its slash.
    if (!s.LastSearchdir.empty()) w.Text("Path", "LastSearchdir", FolderPart(s.LastSearchdir));

    w.Bool("Options", "ForceWaveOut", s.ForceWaveOut);
    w.Bool("Options", "WarnIllegalType", s.WarnIllegalType);
    w.Bool("Options", "EnableToolTips", s.EnableToolTips);
    w.Bool("Options", "AutoRegisterTypes", s.AutoRegisterTypes);
    w.Bool("Options", "SupportSwapFilenames", s.SupportSwapFilenames);
    w.Bool("Options", "ResolveSubtunes", s.ResolveSubtunes);

    w.Int("Parameter", "DXReplayBufferlen", s.DXReplayBufferlen);
    w.Int("Parameter", "WaveOutBufferTime_ms", s.WaveOutBufferTime_ms);
    w.Int("Parameter", "WaveOutNrOfSoundBuffers", s.WaveOutNrOfSoundBuffers);
    // "default" is written only over an existing key, so a file that never named a device does not
    // gain one. A stored device is still set back to "default" when chosen.
    if (s.WaveOutDevice != "default" || w.Has("Parameter", "WaveOutDevice"))
        w.Text("Parameter", "WaveOutDevice", s.WaveOutDevice);
    w.Int("Parameter", "MasterVolumeValue", s.MasterVolumeValue);
    // The separation comes from the shared StereoMix and is stored into the settings as well as
    // the file.
    s.ChannelSeparationValue = SeparationFromStereoMix(LoadShared(host.StereoMix));
    w.Int("Parameter", "ChannelSeparationValue", s.ChannelSeparationValue);

    w.Int("PlaylistParameter", "PlaylistMode", s.PlaylistMode);
    w.Int("PlaylistParameter", "ShuffleMode", s.ShuffleMode ? 1 : 0);
    w.Int("PlaylistParameter", "DefaultPlaytime", s.DefaultPlaytime);
    // The fade time is rebuilt from the per-frame step the playlist side uses.
    s.FadeOutTime_ms = FadeMsFromStep(s.TuneEndFadeStep);
    w.Int("PlaylistParameter", "FadeOutTime_ms", s.FadeOutTime_ms);

    w.Int("MainWindow", "WindowTop", s.WindowTop);
    w.Int("MainWindow", "WindowLeft", s.WindowLeft);
    w.Bool("PlaylistWindow", "WindowVisible", s.WindowVisible);

    // Keys of older versions of the file.
    w.Remove("MainWindow", "WindowBottom");
    w.Remove("MainWindow", "WindowRight");
    w.Remove("Tune", "LastPlayfile");
    w.Remove("Tune", "LastTunenr");
    w.Remove("Options", "WarnIllegalSNDH");
    // Until this call, every change exists only in memory.
    return w.Finish(error);
}

// Only the low 16 bits count: 0x10000 gives HostShellVersion, and 0x102 gives 0x102. A missing key
// reads 0, which also gives HostShellVersion.
uint16_t ReadShellVersion(const std::string& path) {
    const uint32_t forced = GetPrivateProfileInt("Debug", "ForceShellVersion", 0, path.c_str());
    return (forced & 0xFFFF) != 0 ? uint16_t(forced) : HostShellVersion;
}
