// Conversions between the 8-bit ANSI code page (Windows-1252) that records and tune files use
// and the UTF-8 of file names and the interface.
#pragma once

#include <string>
#include <string_view>

// Characters outside Windows-1252 become '?'. Bytes that are not valid UTF-8 are kept as they
// are (such a name is taken to be 8-bit already).
std::string Utf8ToAnsi(std::string_view text);
std::string AnsiToUtf8(std::string_view text);

// Upper case as the code page defines it (ASCII letters and the accented letters).
std::string AnsiUpper(std::string_view text);
