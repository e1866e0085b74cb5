// Pixel patterns of the small font: each glyph as rows of '#' (ink) and '.' (paper), top down.
#pragma once

#include <span>

struct GlyphPattern {
    int Code;         // character code (Windows-1252, or the IBM PC set in 128..175)
    int Top;          // cell row of the first pattern row: 1 is the top of a capital
    const char* Rows; // rows separated by blanks, each as wide as the glyph's table width
};

std::span<const GlyphPattern> SmallFontGlyphs();

// The 3 x 5 capitals used for the tiny labels of the mode indicators.
const char* TinyGlyph(char letter);
