#pragma once

// The desktop's file services the player uses: moving a file to the user's Trash.

#include <string>

namespace mac {

// Moves the file to the Trash of the desktop (the freedesktop.org trash under the XDG data
// folder, or the trash of the file's own volume); false when it could not be moved.
bool recycleFile(const std::string& path);

} // namespace mac
