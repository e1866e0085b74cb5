// What the entry editor changes of a playlist entry: taken from the entry's columns and data
// word, corrected as Update corrects it, and written back.
#pragma once

#include "winplayer/playlist/PlaylistEntry.h"

#include <cstdint>
#include <string>

struct EntryEdit {
    std::string Title; // Windows-1252, as the entry holds it
    std::string Composer;
    int32_t SubtuneIndex = -1; // 0-based
    int32_t Seconds = 0;       // playtime, 0 to 3599
    int32_t Playfreq = 0;      // replay rate in Hz
    int32_t SubtuneCount = 0;
};

constexpr int32_t MaxEditSeconds = 3599;

// The entry's values; an entry without a valid rate has no playtime.
EntryEdit EditOf(const PlaylistEntry& entry);

// Update's corrections: 0 becomes 1, 1000 and more become 50.
int32_t CorrectedPlayfreq(int64_t playfreq);
// Without leading and trailing blanks.
std::string Trimmed(const std::string& text);

// Writes the edit into the entry: texts, subtune, rate, playtime text and the length in ticks of
// the new rate, keeping the flags and the other upper bits of the data word. autoLength: the
// entry's plug-in finds the end itself, so 0 seconds mean "<Auto>"; otherwise they mean the
// default playtime.
void ApplyEdit(PlaylistEntry& entry, const EntryEdit& edit, bool autoLength, int32_t defaultPlaytime);
