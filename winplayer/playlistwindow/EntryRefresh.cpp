/*
 * Rewrites playlist entries from a tune file's information, which ReadTune fetches through the
 * plug-in's GetTuneInfo into a zeroed TuneInfo. RefreshEntriesOfFile updates the columns and
 * stored length of every entry with the given path. ApplyDefaultPlaytime moves the entries still
 * at the old default playtime to the new one. Each entry is changed as a local value and then
 * written back with SetEntry.
 */
#include "winplayer/playlistwindow/EntryRefresh.h"

#include <strings.h>

#include <cstring>

namespace {

// Header fields need not end in a NUL: strnlen stops at the field's size, so a field filled to the
// end gives all its characters and no read past it.
std::string Text(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

// False for a plug-in index outside the host's list, for a plug-in without GetTuneInfo, or for a
// read that does not return PluginSuccess.
bool ReadTune(PlayerEngine& engine, int plugin, const std::string& path, TuneInfo& tune) {
    if (plugin < 0 || plugin >= engine.Plugins().Count()) return false;
    const PluginGetTuneInfoProc read = engine.Plugins().Entries(plugin).GetTuneInfo;
    return read != nullptr && read(&tune, path.c_str()) == PluginSuccess;
}

} // namespace

int RefreshEntriesOfFile(PlayerEngine& engine, PlaylistEntries& entries, int plugin,
                         const std::string& path) {
    TuneInfo tune{};
    if (!ReadTune(engine, plugin, path, tune)) return -1;
    const PluginInfo& info = engine.Plugins().Info(plugin);
    int current = -1;
    for (int row = 0; row < entries.Count(); ++row) {
        PlaylistEntry entry = entries.Entry(row);
        if (strcasecmp(entry.Path().c_str(), path.c_str()) != 0) continue;
        const Playtime time = PlaytimeOf(info, tune, entry.Subtune(), engine.Settings.DefaultPlaytime);
        entry.Columns[ColTitle] = Text(tune.Title, sizeof tune.Title);
        entry.Columns[ColComposer] = Text(tune.Composer, sizeof tune.Composer);
        entry.Columns[ColPlaytime] = time.Text;
        entry.Columns[ColSubtuneCount] = std::to_string(tune.SubtuneCount);
        entry.Columns[ColRate] = std::to_string(tune.ReplayRate);
        // The stored length counts replay ticks, not seconds: 180 s at rate 50 gives 9000, and a
        // negative rate counts as 0, which gives length 0.
        entry.Data = WithLength(entry.Data, time.Seconds * std::max<int32_t>(tune.ReplayRate, 0));
        // When several matching rows carry the current mark, the last one is returned.
        if (entry.Has(EntryCurrent)) current = row;
        entries.SetEntry(row, std::move(entry));
    }
    return current;
}

void ApplyDefaultPlaytime(PlayerEngine& engine, PlaylistEntries& entries, int32_t oldSeconds) {
    PluginHost& host = engine.Plugins();
    for (int row = 0; row < entries.Count(); ++row) {
        PlaylistEntry entry = entries.Entry(row);
        const int plugin =
            host.FindPluginForFile(entry.Path(), engine.CurrentFile, engine.Settings.SupportSwapFilenames);
        TuneInfo tune{};
        // Plug-ins with a nonzero AutoLength work out lengths themselves, so their entries are
        // skipped.
        if (plugin < 0 || host.Info(plugin).AutoLength != 0 || !ReadTune(engine, plugin, entry.Path(), tune))
            continue;
        // An entry without a rate has no playtime to compare.
        const int32_t rate = entry.Rate();
        // Integer division: length 9000 at rate 50 matches an old default of 180, and so does
        // 9049.
        if (rate <= 0 || static_cast<int64_t>(entry.Length()) / rate != oldSeconds) continue;
        const int32_t subtune = entry.Subtune();
        int64_t seconds = engine.Settings.DefaultPlaytime;
        // A subtune's own time is used only when the plug-in sets HasSubtuneTimes to 1, the index
        // is 0 to 99 and that time is nonzero.
        if (host.Info(plugin).HasSubtuneTimes == 1 && subtune >= 0 && subtune < 100 &&
            tune.SubtuneTimes[subtune] != 0)
            seconds = tune.SubtuneTimes[subtune];
        entry.Columns[ColPlaytime] = FormatPlaytime(seconds);
        entry.Data = WithLength(entry.Data, seconds * std::max<int32_t>(tune.ReplayRate, 0));
        entries.SetEntry(row, std::move(entry));
    }
}
