// The playlist's tune look-up through the loaded plug-ins.
#pragma once

#include "winplayer/engine/PlayerEngine.h"
#include "winplayer/playlist/PlaylistEntries.h"

// Asks the plug-in that takes the file for its tune information (scratch record, second
// memory of the machine), as the interface thread may while a tune plays.
TuneLookup HostTuneLookup(PlayerEngine& engine);

// Whether the plug-in plays songs whose samples lie in a file of their own beside the song file:
// the one that takes the "mdat" type of TFMX songs.
bool PlaysSongsWithSampleFiles(const PluginInfo& plugin);

// For a song file of such a plug-in whose sample file is not beside it (found as that plug-in
// finds it): why it gives no entry. Empty for every other file.
std::string MissingSampleFile(const PluginInfo& plugin, const std::string& path);

// Why the plug-ins give the file no entry, in words ("no plug-in takes this file type", or what
// its plug-in refuses it for); empty when it gives at least one.
std::string TuneRefusal(PlayerEngine& engine, const std::string& path);
