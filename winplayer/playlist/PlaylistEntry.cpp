/*
 * Turns an entry's column texts and a tune's information into numbers and playtime texts;
 * PlaytimeOf chooses between the plug-in's known subtune time and the default playtime, and
 * FormatPlaytime renders the seconds it settles on.
 */
#include "winplayer/playlist/PlaylistEntry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int32_t PlaylistEntry::ColumnNumber(int column) const {
    // strtol reads only the leading digits, so "12x" gives 12, and an empty or non-numeric column
    // gives 0.
    return static_cast<int32_t>(std::strtol(Columns[column].c_str(), nullptr, 10));
}

std::string TuneText(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

uint32_t WithLength(uint32_t data, int64_t ticks) {
    if (ticks < 0) ticks = 0;
    if (ticks > EntryLengthMask) ticks = EntryLengthMask;
    return (data & ~EntryLengthMask) | static_cast<uint32_t>(ticks);
}

std::string FormatPlaytime(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char text[8];
    // Minutes wrap at the hour: 3725 seconds give "02:05".
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60));
    return text;
}

namespace {
// The known seconds of a subtune; 0 when the table has no element for it.
int64_t SubtuneSeconds(const TuneInfo& tune, int32_t subtune) {
    constexpr int32_t slots = sizeof tune.SubtuneTimes / sizeof tune.SubtuneTimes[0];
    return subtune >= 0 && subtune < slots ? tune.SubtuneTimes[subtune] : 0;
}
} // namespace

Playtime PlaytimeOf(const PluginInfo& plugin, const TuneInfo& tune, int32_t subtune,
                    int32_t defaultPlaytime) {
    int64_t seconds = defaultPlaytime;
    // An auto-length plug-in never falls back to the default playtime; without a known time the
    // tune ends by itself.
    if (plugin.AutoLength == 1) {
        seconds = SubtuneSeconds(tune, subtune);
        if (seconds == 0) return {"<Auto>", 0};
    } else if (plugin.HasSubtuneTimes == 1 && SubtuneSeconds(tune, subtune) != 0) {
        seconds = SubtuneSeconds(tune, subtune);
    }
    return {FormatPlaytime(seconds), seconds};
}
