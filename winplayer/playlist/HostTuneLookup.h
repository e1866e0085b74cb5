// The playlist's tune look-up through the loaded plug-ins.
#pragma once

#include "winplayer/engine/PlayerEngine.h"
#include "winplayer/playlist/PlaylistEntries.h"

// Asks the plug-in that takes the file for its tune information (scratch record, second
// memory of the machine), as the interface thread may while a tune plays.
TuneLookup HostTuneLookup(PlayerEngine& engine);

// Why the plug-ins give the file no entry, in words ("no plug-in takes this file type", or what
// its plug-in refuses it for); empty when it gives at least one.
std::string TuneRefusal(PlayerEngine& engine, const std::string& path);
