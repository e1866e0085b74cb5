// The player's plug-ins: loading them from the plug-in folder, their tables, the open-file
// filter and the choice of a plug-in for a file.
#pragma once

#include "winplayer/engine/PlayerState.h"

#include "plugins/common/PluginInterface.h"

#include <string>
#include <vector>

class PluginHost {
  public:
    static constexpr int MaxPlugins = 16;

    PluginHost(PluginHostInfo& host, PlayerState& state) : Host(host), State(state) {}
    ~PluginHost() { UnloadPlugins(); }
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // Loads every plug-in of the folder (files whose names end in ".tiv" in any letter case), in
    // the order the folder lists them, calls their PluginInit and builds the open-file filter.
    // Libraries that are no plug-ins of this player are left out and named in Problems().
    // Returns the number of plug-ins loaded.
    int LoadPlugins(const std::string& folder);
    // Frees every loaded library; the tables are empty afterwards. What the plug-ins could not
    // save of their settings as they went, a sentence each.
    std::vector<std::string> UnloadPlugins();

    // The first plug-in (in load order) that lists the file's extension, or its name's prefix when
    // swapped names are supported; -1 when none does, and for an Amiga icon ("NAME.info"). When
    // the path is the current file and the audio side is silent, the plug-in becomes
    // CurrentPlugin.
    int FindPluginForFile(const std::string& path, const std::string& currentFile, bool swapFilenames);

    int Count() const { return PluginCount; }
    const PluginInfo& Info(int index) const { return Infos[index]; }
    PluginInfo& Info(int index) { return Infos[index]; }
    const PluginEntryPoints& Entries(int index) const { return EntryTable[index]; }
    // All rows; the audio thread renders through row CurrentPlugin.
    const PluginEntryPoints* Table() const { return EntryTable; }

    // Parts ended by a zero each, and one more zero at the end: description, patterns, ...
    const std::string& FileFilter() const { return Filter; }
    // The filter of every file a plug-in takes: with swapped names supported, "All supported
    // types" also holds a pattern for each name prefix (mdat.*).
    std::string FileFilter(bool swapFilenames) const;
    // One line per library that was not taken, and why.
    const std::vector<std::string>& Problems() const { return Refused; }

  private:
    void TryLoad(const std::string& path, const std::string& name);
    void BuildFilter();
    std::string MakeFilter(bool swapFilenames) const;

    PluginHostInfo& Host;
    PlayerState& State;
    PluginInfo Infos[MaxPlugins + 1]{}; // the last record always stays zero
    PluginEntryPoints EntryTable[MaxPlugins]{};
    int PluginCount = 0;
    std::string Filter;
    std::vector<std::string> Refused;
};

// The file name's extension (after its last dot) and stem; false when the name has no dot.
bool SplitFileName(const std::string& path, std::string& stem, std::string& extension);
