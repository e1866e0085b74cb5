#pragma once

// The desktop's file services the player uses: moving a file to the user's Trash, and opening
// web and mail links with the desktop's handler.

#include <string>

namespace mac {

// Moves the file to the Trash of the desktop (the freedesktop.org trash under the XDG data
// folder, or the trash of the file's own volume); false when it could not be moved.
bool recycleFile(const std::string& path);

// Whether the link is one we hand to the desktop: http or https with a host, or mailto with an
// address; no blanks or control characters anywhere.
bool isWellFormedLink(const std::string& url);

// Opens the link with the desktop's handler (xdg-open, started from an argument vector and not
// waited for); false when the link is not well formed or the handler does not start.
bool openURL(const std::string& url);

// A mailto link to the address with the subject, percent-encoded.
std::string mailtoLink(const std::string& address, const std::string& subject);

} // namespace mac
