#pragma once

// Local file addresses ("file:" URLs) as paths, for the command line and for playlists.

#include <string>

namespace tarnolux {

// Every "%" followed by two hex digits replaced by the byte they name.
std::string percentDecoded(const std::string& text);

// A "file:" URL of this machine (any case, no host or "localhost") as its decoded path; anything
// else, another host's file included, unchanged.
std::string localPathFromArgument(const std::string& argument);

} // namespace tarnolux
