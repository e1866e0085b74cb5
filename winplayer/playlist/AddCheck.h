// Whether the files the user names himself (dropped, handed over, given at the start, chosen or
// added in the playlist window) can give the playlist entries, and what he is told of those that
// cannot.
#pragma once

#include "winplayer/engine/PlayerEngine.h"
#include "winplayer/playlist/PlaylistEntries.h"

#include <string>
#include <vector>

// Why nothing of the file, folder or playlist file can be added, as a sentence that names it;
// empty when something can.
std::string WhyNotAdded(PlayerEngine& engine, const std::string& path);

// What one add left out, for one box: a sentence each for the first MaxNamed, the rest counted.
constexpr size_t MaxNamed = 20;
class NotAddedList {
  public:
    explicit NotAddedList(PlayerEngine& engine) : Engine(engine) {}

    void Add(std::string sentence);
    // A file inside a folder the user named that gives no entry; why is worked out only when it
    // is named.
    void AddFolderFile(const std::string& path);

    bool Empty() const { return Named.empty(); }
    // The sentences, a line each, and how many more were left out.
    std::string Text() const;

  private:
    PlayerEngine& Engine;
    std::vector<std::string> Named;
    size_t Unnamed = 0;
};

// The paths of which something can be added, in their order. Each of the others goes to
// notAdded, a folder followed by its files.
std::vector<std::string> AddablePaths(PlayerEngine& engine, const std::vector<std::string>& paths,
                                      NotAddedList& notAdded);

// Adds the paths (tune files, folders, playlist files) at the index (-1 appends) as one adding
// operation; the files of their folders that give no entry go to notAdded. The index behind the
// last entry added, or -1 once the list is full.
int AddNamedPaths(PlaylistEntries& list, const std::vector<std::string>& paths, int index,
                  const EntryOptions& options, NotAddedList& notAdded);

// The text in the one "Load error" box of the add.
void ShowNotAdded(HWND owner, const std::string& text);
