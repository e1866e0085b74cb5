/*
 * Converts between a playlist entry and the editor's values. EditOf reads the entry's columns and
 * data word into an EntryEdit, the dialog corrects it with CorrectedPlayfreq and Trimmed, and
 * ApplyEdit writes it back as column texts and a new length.
 */
#include "winplayer/entryeditor/EntryEdit.h"

#include <algorithm>

EntryEdit EditOf(const PlaylistEntry& entry) {
    EntryEdit edit;
    edit.Title = entry.Columns[ColTitle];
    edit.Composer = entry.Columns[ColComposer];
    // Subtune() counts from 1 and the edit holds a 0-based index, so subtune 1 becomes 0.
    edit.SubtuneIndex = entry.Subtune() - 1;
    edit.SubtuneCount = entry.SubtuneCount();
    edit.Playfreq = entry.Rate();
    if (edit.Playfreq > 0)
        edit.Seconds = static_cast<int32_t>(
            std::min<uint32_t>(entry.Length() / static_cast<uint32_t>(edit.Playfreq), MaxEditSeconds));
    return edit;
}

int32_t CorrectedPlayfreq(int64_t playfreq) {
    if (playfreq <= 0) return 1;
    if (playfreq >= 1000) return 50;
    return static_cast<int32_t>(playfreq);
}

std::string Trimmed(const std::string& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    // Text that is all blank sends first to end and last to begin, so first is not below last and
    // an empty string results; "  ab " gives "ab".
    return first < last ? std::string(first, last) : std::string();
}

void ApplyEdit(PlaylistEntry& entry, const EntryEdit& edit, bool autoLength, int32_t defaultPlaytime) {
    entry.Columns[ColTitle] = edit.Title;
    entry.Columns[ColComposer] = edit.Composer;
    entry.Columns[ColSubtune] = std::to_string(edit.SubtuneIndex + 1);
    entry.Columns[ColRate] = std::to_string(edit.Playfreq);
    int64_t seconds = edit.Seconds;
    if (autoLength) {
        entry.Columns[ColPlaytime] = seconds == 0 ? "<Auto>" : FormatPlaytime(seconds);
    } else {
        if (seconds == 0) seconds = defaultPlaytime;
        entry.Columns[ColPlaytime] = FormatPlaytime(seconds);
    }
    // The length is rebuilt from the chosen seconds at the edited rate: 180 seconds at 50 Hz store
    // 9000 ticks. A negative rate counts as 0, and with autoLength 0 seconds store length 0.
    entry.Data = WithLength(entry.Data, seconds * std::max<int32_t>(edit.Playfreq, 0));
}
