#pragma once

#include <chrono>

namespace tarnolux {

// The playback process's side: answers the player's requests on standard input and output with
// a back end of its own until the player closes the connection. noSound: libmikmod's silent
// driver (tests); soundStallLimit: how long a playing song's output may take no sound before the
// song ends for it (zero: the player's own). Returns the process's exit status.
int servePlayback(bool noSound, std::chrono::milliseconds soundStallLimit = {});

} // namespace tarnolux
