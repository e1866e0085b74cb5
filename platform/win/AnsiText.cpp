/*
 * Converts between Windows-1252 bytes and UTF-8, with the High table giving the code points of
 * bytes 0x80-0x9F in both directions. AnsiToUtf8 maps each byte to a code point and encodes it
 * with AppendUtf8. Utf8ToAnsi decodes each sequence and maps it back through ToAnsi, writing '?'
 * for anything it cannot take.
 */
#include "platform/win/AnsiText.h"

#include <cstdint>

namespace {

// Code points of bytes 0x80-0x9F; 0 marks the undefined ones.
constexpr char16_t High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                               0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Only the one- to three-byte forms are written, which covers every code point this file produces,
// all of them below 0x10000; for example, 0xE9 becomes 0xC3 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Code points 0x00-0x7F and 0xA0-0xFF equal their bytes; any other is looked up in the table, and
// one that is no entry, such as 0x81, gives '?'.
char ToAnsi(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (int i = 0; i < 32; ++i) {
        if (High[i] != 0 && High[i] == c) return static_cast<char>(0x80 + i);
    }
    return '?';
}

} // namespace

std::string AnsiToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto byte = static_cast<uint8_t>(ch);
        char32_t c = byte;
        // The undefined codes become U+FFFD, which AppendUtf8 writes as three bytes.
        if (byte >= 0x80 && byte < 0xA0) c = High[byte - 0x80] != 0 ? High[byte - 0x80] : 0xFFFD;
        AppendUtf8(out, c);
    }
    return out;
}

std::string Utf8ToAnsi(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<uint8_t>(text[i]);
        int extra = lead < 0x80             ? 0
                    : (lead & 0xE0) == 0xC0 ? 1
                    : (lead & 0xF0) == 0xE0 ? 2
                    : (lead & 0xF8) == 0xF0 ? 3
                                            : -1;
        // A lead byte that cannot start a sequence, or a sequence cut off by the end of the text,
        // costs one '?' and one byte, and decoding resumes at the next byte.
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
            out += '?';
            ++i;
            continue;
        }
        // 0x3F >> extra keeps the lead's payload bits: 5 for two-byte, 4 for three-byte and 3 for
        // four-byte sequences.
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid) {
            out += '?';
            ++i;
            continue;
        }
        out += ToAnsi(c);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}
