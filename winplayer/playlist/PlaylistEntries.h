// The playlist's rows and what keeps them: adding tune files and folders, the current mark and
// the shuffle order that follows every insertion and deletion. Interface thread only.
#pragma once

#include "winplayer/playlist/PlaylistEntry.h"
#include "winplayer/playlist/ShuffleOrder.h"

#include <functional>
#include <string>
#include <vector>

// The sort commands' state: the last key (0x10 when descending, 3 after Randomize) and one
// direction toggle per key. Sorting by a key starts ascending and alternates while it is repeated.
class SortChoice {
  public:
    // The direction of a sort by the key now: true for descending.
    bool Choose(int key);
    void Randomized() { State = 3; }
    int Current() const { return State; }

  private:
    int State = 0;
    bool Descending[3] = {false, false, false};
};

// Finds the plug-in for a file and reads the tune's information; false when none takes it or
// the information cannot be read.
using TuneLookup = std::function<bool(const std::string& path, PluginInfo& plugin, TuneInfo& tune)>;

struct EntryOptions {
    bool ResolveSubtunes = false;
    int32_t DefaultPlaytime = 180;
};

// A playlist file (".tvl" in any letter case), which AddFile reads for its entries.
bool IsPlaylistFile(const std::string& path);

// The files of a folder that AddFolder offers the plug-ins: not its subfolders, not its
// playlist files. False from each stops the walk; false when the folder cannot be read.
bool ForEachFolderFile(const std::string& folder, const std::function<bool(const std::string& path)>& each);

// What the user is told when the list was full before a source's entries were all in. The
// subject names the source ("The playlist \"a.tvl\"", or "The 3 folders" with plural).
std::string LeftOutNotice(const std::string& subject, bool plural, uint32_t held, uint32_t leftOut);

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
    // nothing was added, or -1 when the list was full. A playlist file goes to PlaylistFileReader,
    // which tells the user itself what did not fit.
    int AddFile(const std::string& path, int index, const EntryOptions& options);
    // Every tune file of the folder (not its subfolders, not playlist files), same index contract.
    // The files that give no entry go to leftOut when given.
    int AddFolder(const std::string& folder, int index, const EntryOptions& options,
                  std::vector<std::string>* leftOut = nullptr);
    std::function<int(const std::string& path, int index)> PlaylistFileReader;

    // One adding operation of several calls (a drop, a hand-over, the chosen files): what its
    // calls leave out for want of room is told once, when the outermost operation ends.
    class Adding {
      public:
        explicit Adding(PlaylistEntries& list);
        ~Adding();
        Adding(const Adding&) = delete;
        Adding& operator=(const Adding&) = delete;

      private:
        PlaylistEntries& List;
    };
    // Called with LeftOutNotice's text when an adding operation left entries out; the entries
    // of tune files that would not fit are counted, so that the user learns how many are missing.
    // The program's PlaylistFileReader tells what a playlist file left out through it too, and an
    // add that has a box of its own (AddNamedPaths) takes both into that box.
    std::function<void(const std::string& notice)> ReportLeftOut;

    // Sets EntryMissing on the entry when its file is gone or no plug-in takes it, and clears it
    // otherwise; true when the entry is missing.
    bool CheckMissing(int index);

    int FindCurrentEntry() const;
    int ClearCurrentEntry();
    void MarkCurrent(int index) {
        Rows[index].Data |= EntryCurrent;
        Notify();
    }

    // Reordering, for the playlist window; the shuffle order follows the entries.
    enum SortKey { SortTitle, SortComposer, SortPlaytime };
    // Sorts by title, by composer (then title and subtune number) or by playtime (then title),
    // comparing texts without regard to case; entries that compare equal keep their order.
    void Sort(int key, bool descending);
    // Puts the entries in a random order.
    void Randomize();
    // Moves the entries at the given rows by delta rows (positive: down), no further than the
    // ends of the list allow; they keep their order and gaps. Their new rows.
    std::vector<int> MoveEntries(std::vector<int> rows, int delta);
    // Deletes the entries at the given rows; the row that now stands where the last one
    // deleted stood (the row to select), or -1 when there is none.
    int DeleteEntries(std::vector<int> rows);
    // Deletes every entry marked missing.
    void RemoveMissingEntries();

    // Re-reads the tune information of the file for every entry of it: texts, playtime, length
    // (flags kept). The current entry among them, or -1.
    int RefreshEntriesOfFile(const std::string& path, int32_t defaultPlaytime);
    // Entries whose playtime is the old default playtime get the new one (or their known
    // subtune time); entries of plug-ins that find the length themselves are left alone.
    void ApplyDefaultPlaytime(int32_t oldSeconds, int32_t defaultPlaytime);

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
    // Row i takes the entry that stood at row oldRow[i].
    void Reorder(const std::vector<int>& oldRow);
    // AddFile without opening an operation of its own; on a full list it only counts the
    // entries it would have added and returns -1.
    int AddTuneFile(const std::string& path, int index, const EntryOptions& options,
                    std::vector<std::string>* leftOut = nullptr);

    // The outermost adding operation's sources and the entries they held and left out.
    struct Tally {
        int Depth = 0;
        int Sources = 0, Folders = 0;
        std::string Name; // the last source's
        uint32_t Held = 0, LeftOut = 0;
        void Source(const std::string& path, bool folder);
        std::string Notice() const;
    } Adds;

    TuneLookup Lookup;
    std::vector<PlaylistEntry> Rows;
    ShuffleOrder Shuffle;
};
