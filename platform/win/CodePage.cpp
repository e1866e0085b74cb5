/*
 * Converts between Windows-1252 bytes and UTF-8 and upper-cases 1252 text, with the High table
 * mapping bytes 0x80-0x9F both ways. Decode checks one UTF-8 sequence strictly, and Utf8ToAnsi
 * copies the bytes of a refused sequence one at a time unchanged, so text that is already 8-bit
 * passes through.
 */
#include "platform/win/CodePage.h"

#include <cstdint>

namespace {

// Windows-1252 0x80-0x9F; 0 marks the five unassigned codes (kept as C1 controls).
constexpr char32_t High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// An unassigned code in 0x80-0x9F, like every byte outside that range, gives the code point equal
// to the byte.
char32_t ToUnicode(uint8_t c) {
    if (c >= 0x80 && c < 0xA0 && High[c - 0x80] != 0) return High[c - 0x80];
    return c;
}

// Returns -1 for a code point 1252 cannot hold. The unassigned codes come back as their own bytes,
// so every byte survives ToUnicode followed by FromUnicode.
int FromUnicode(char32_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return int(u);
    for (int i = 0; i < 32; ++i) {
        if (High[i] == u) return 0x80 + i;
    }
    if (u >= 0x80 && u < 0xA0 && High[u - 0x80] == 0) return int(u);
    return -1;
}

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when it is not valid.
size_t Decode(std::string_view text, size_t i, char32_t& u) {
    const uint8_t lead = uint8_t(text[i]);
    size_t n;
    char32_t min;
    if (lead < 0x80) {
        u = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        n = 2, u = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        n = 3, u = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        n = 4, u = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const uint8_t c = uint8_t(text[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        u = u << 6 | (c & 0x3F);
    }
    // min refuses overlong forms: C0 80 decodes to 0, but a two-byte sequence must give at least
    // 0x80. Surrogates and values above 0x10FFFF are refused as well.
    if (u < min || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return 0;
    return n;
}

} // namespace

std::string Utf8ToAnsi(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t u;
        const size_t n = Decode(text, i, u);
        if (n == 0) {
            // The byte is copied as it stands, so a lone 0xE9 stays 0xE9 and the next byte is
            // tried on its own.
            result += text[i++];
            continue;
        }
        const int c = FromUnicode(u);
        result += c < 0 ? '?' : char(c);
        i += n;
    }
    return result;
}

std::string AnsiToUtf8(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        const char32_t u = ToUnicode(uint8_t(c));
        // ToUnicode never gives more than 0xFFFF, so three bytes are enough.
        if (u < 0x80) {
            result += char(u);
        } else if (u < 0x800) {
            result += char(0xC0 | u >> 6);
            result += char(0x80 | (u & 0x3F));
        } else {
            result += char(0xE0 | u >> 12);
            result += char(0x80 | (u >> 6 & 0x3F));
            result += char(0x80 | (u & 0x3F));
        }
    }
    return result;
}

// Each byte maps to one byte, so the length is kept. a-z and 0xE0-0xFE except 0xF7 drop by 0x20
// (0xE9 becomes 0xC9), 0x9A, 0x9C and 0x9E drop by 0x10, and 0xFF becomes 0x9F.
std::string AnsiUpper(std::string_view text) {
    std::string result(text);
    for (char& ch : result) {
        const uint8_t c = uint8_t(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
            ch = char(c - 0x20);
        } else if (c == 0x9A || c == 0x9C || c == 0x9E) { // s, oe, z with caron or ligature
            ch = char(c - 0x10);
        } else if (c == 0xFF) {
            ch = char(0x9F);
        }
    }
    return result;
}
