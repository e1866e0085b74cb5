#pragma once

namespace tarnolux {

// The playback process's side: answers the player's requests on standard input and output with
// a back end of its own until the player closes the connection. noSound: libmikmod's silent
// driver (tests). Returns the process's exit status.
int servePlayback(bool noSound);

} // namespace tarnolux
