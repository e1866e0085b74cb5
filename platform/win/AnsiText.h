// Conversion between the 8-bit Windows-1252 texts the records hold and UTF-8 for display.
#pragma once

#include <string>
#include <string_view>

// Every byte becomes its character; the five codes 1252 leaves undefined become U+FFFD.
std::string AnsiToUtf8(std::string_view text);

// Characters 1252 cannot hold (and malformed UTF-8) become '?'.
std::string Utf8ToAnsi(std::string_view text);
