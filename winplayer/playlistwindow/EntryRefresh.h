// Rewriting entries from their tune files: after a file's header was edited, and after the
// default playtime changed.
#pragma once

#include "winplayer/engine/PlayerEngine.h"
#include "winplayer/playlist/PlaylistEntries.h"

#include <string>

// Reads the file's tune information through the plug-in and rewrites every entry of that file
// (the path compared without case). The row of the current entry among them, or -1; also -1
// when the information cannot be read.
int RefreshEntriesOfFile(PlayerEngine& engine, PlaylistEntries& entries, int plugin, const std::string& path);

// Gives the entries that still play for the old default playtime the new one (or their
// subtune's own time); entries of plug-ins that find the length themselves stay as they are.
void ApplyDefaultPlaytime(PlayerEngine& engine, PlaylistEntries& entries, int32_t oldSeconds);
