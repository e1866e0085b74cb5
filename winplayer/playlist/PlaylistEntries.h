// The playlist's rows and what keeps them: adding tune files and folders, the current mark and
// the shuffle order that follows every insertion and deletion. Interface thread only.
#pragma once

#include "winplayer/playlist/PlaylistEntry.h"
#include "winplayer/playlist/ShuffleOrder.h"

#include <functional>
#include <string>
#include <vector>

// Finds the plug-in for a file and reads the tune's information; false when none takes it or
// the information cannot be read.
using TuneLookup = std::function<bool(const std::string& path, PluginInfo& plugin, TuneInfo& tune)>;

struct EntryOptions {
    bool ResolveSubtunes = false;
    int32_t DefaultPlaytime = 180;
};

class PlaylistEntries {
  public:
    static constexpr int MaxEntries = 1000;

    explicit PlaylistEntries(TuneLookup lookup) : Lookup(std::move(lookup)) {}

    int Count() const { return static_cast<int>(Rows.size()); }
    const PlaylistEntry& Entry(int index) const { return Rows[index]; }
    void SetEntry(int index, PlaylistEntry entry) {
        Rows[index] = std::move(entry);
        Notify();
    }
    void SetData(int index, uint32_t data) {
        Rows[index].Data = data;
        Notify();
    }

    // Inserts a row (index -1 or past the end appends) and reshuffles; the row's index, or -1
    // when the list is full.
    int InsertEntry(int index, PlaylistEntry entry);
    void DeleteEntry(int index);
    void DeleteAll();

    // The tune file's entries at the index (-1 appends): every subtune when subtunes are
    // resolved, else the one to play. The index behind the last one added, the given index when
    // nothing was added, or -1 when the list was full. A playlist file goes to PlaylistFileReader.
    int AddFile(const std::string& path, int index, const EntryOptions& options);
    // Every tune file of the folder (not its subfolders, not playlist files), same index contract.
    int AddFolder(const std::string& folder, int index, const EntryOptions& options);
    std::function<int(const std::string& path, int index)> PlaylistFileReader;

    // Sets EntryMissing on the entry when its file is gone or no plug-in takes it, and clears it
    // otherwise; true when the entry is missing.
    bool CheckMissing(int index);

    int FindCurrentEntry() const;
    int ClearCurrentEntry();
    void MarkCurrent(int index) {
        Rows[index].Data |= EntryCurrent;
        Notify();
    }

    // The shuffle order over the entries.
    void RebuildShuffleOrder() { Shuffle.Rebuild(Count()); }
    void StartShuffleAtCurrent() { Shuffle.StartAt(FindCurrentEntry()); }
    int NextShuffledEntry(int direction, int32_t playlistMode);
    const ShuffleOrder& Order() const { return Shuffle; }

    // Called after rows were inserted or deleted or a data word changed, so that a view of the
    // list can follow changes made by others.
    std::function<void()> Changed;

  private:
    void Notify() {
        if (Changed) Changed();
    }

    TuneLookup Lookup;
    std::vector<PlaylistEntry> Rows;
    ShuffleOrder Shuffle;
};
