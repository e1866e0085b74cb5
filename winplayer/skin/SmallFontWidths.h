// Drawn widths of the small font's glyphs (bitmap 180), one byte per character code.
//
// The skin generator draws each glyph exactly this wide, and the main window hands the same
// table to its text displays. Codes not listed are 0 wide and draw nothing.
#pragma once

#include <array>
#include <cstdint>

constexpr std::array<uint8_t, 256> MakeSmallFontWidths() {
    std::array<uint8_t, 256> widths{};
    constexpr uint8_t printable[95] = {
        3, 1, 3, 5, 5, 6, 6, 1, 2, 2, 5, 5, 2, 5, 2, 3, // space to /
        5, 2, 5, 5, 5, 5, 5, 5, 5, 5, 1, 4, 4, 5, 4, 5, // 0 to ?
        7, 5, 5, 5, 5, 5, 5, 5, 5, 1, 5, 5, 5, 5, 5, 5, // @ to O
        5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 2, 3, 2, 5, 6, // P to _
        3, 4, 4, 4, 4, 4, 3, 4, 4, 1, 2, 4, 2, 5, 4, 4, // ` to o
        4, 4, 3, 4, 3, 4, 4, 5, 5, 4, 4, 3, 1, 3, 5,    // p to ~
    };
    for (int i = 0; i < 95; ++i) widths[32 + i] = printable[i];
    for (int code : {0x81, 0x84, 0x94, 0x97, 0xA7, 0xB1, 0xDF, 0xE4, 0xE5, 0xF6, 0xFC}) widths[code] = 4;
    for (int code : {0x8E, 0xA1, 0xAC, 0xAD, 0xC4, 0xC5, 0xD6, 0xDC}) widths[code] = 5;
    for (int code : {0xC6, 0xD8, 0xE6}) widths[code] = 7;
    widths[0xF8] = 6;
    return widths;
}

inline constexpr std::array<uint8_t, 256> SmallFontWidths = MakeSmallFontWidths();
