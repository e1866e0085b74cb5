#pragma once

// Texts taken from files that carry no encoding of their own.

#include <string>
#include <string_view>

namespace mac {

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view bytes);

// Bytes as UTF-8 for display: valid sequences stay, every byte that is not part of one becomes
// U+FFFD. File names are bytes and need not be UTF-8.
std::string utf8ForDisplay(std::string_view bytes);

// Decodes 8-bit text the way the system's default C-string encoding does here: text that is
// already valid UTF-8 stays as it is, anything else is read as ISO 8859-1. The result is UTF-8.
std::string stringWithDefaultCStringEncoding(std::string_view bytes);

} // namespace mac
