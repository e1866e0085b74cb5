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

// What one add left out, for one box: first what the add says of its own (entries left out
// for want of room, a playlist file's fault), then a sentence each for the first MaxNamed files
// and folders that cannot be added, a folder's own sentence among them, the rest counted.
constexpr size_t MaxNamed = 20;
class NotAddedList {
  public:
    explicit NotAddedList(PlayerEngine& engine) : Engine(engine) {}

    // What the add says of its own; not one of the names.
    void Tell(std::string notice) { Notices.push_back(std::move(notice)); }
    void Add(std::string sentence);
    // The files inside a folder the user named that give no entry (in the folder's order), with
    // the folder's files that do give entries: named are only those of a type a plug-in takes,
    // less the sample file of a pair whose song file gives entries. A file of a type no plug-in
    // takes (a text, a picture, a sample file) is how collections are kept, and is passed over.
    void AddFolderFiles(const std::vector<std::string>& leftOut, const std::vector<std::string>& added);

    bool Empty() const { return Notices.empty() && Named.empty(); }
    // The notices and sentences, a line each, and how many more were left out.
    std::string Text() const;

  private:
    PlayerEngine& Engine;
    std::vector<std::string> Notices;
    std::vector<std::string> Named;
    size_t Unnamed = 0;
};

// The paths of which something can be added, in their order. Each of the others goes to
// notAdded, a folder followed by its files.
std::vector<std::string> AddablePaths(PlayerEngine& engine, const std::vector<std::string>& paths,
                                      NotAddedList& notAdded);

// Adds the paths (tune files, folders, playlist files) at the index (-1 appends) as one adding
// operation; the files of their folders that give no entry go to notAdded, and so does what the
// list tells of the operation (entries left out for want of room): the add has one box. The
// index behind the last entry added, or -1 once the list is full.
int AddNamedPaths(PlaylistEntries& list, const std::vector<std::string>& paths, int index,
                  const EntryOptions& options, NotAddedList& notAdded);

// The text in the one "Load error" box of the add.
void ShowNotAdded(HWND owner, const std::string& text);
