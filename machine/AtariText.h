// Conversions of the German letters between the Atari ST character set and the ANSI code page,
// and the tag search the plug-ins use on tune files. Header-only: the machine's virtual
// operations serve them to the plug-ins, and code without a machine (a header reader) uses them
// directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace atari_text {

struct LetterPair {
    uint8_t Atari;
    uint8_t Ansi;
};
// The last pair, the Atari ST's beta used as sharp s, only converts one way.
inline constexpr LetterPair Letters[] = {
    {0x84, 0xE4}, {0x8E, 0xC4}, {0x94, 0xF6}, {0x99, 0xD6},
    {0x81, 0xFC}, {0x9A, 0xDC}, {0x9E, 0xDF}, {0xE1, 0xDF},
};
inline constexpr size_t TwoWayPairs = 7;

inline std::string AtariToAnsi(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        for (const LetterPair& pair : Letters) {
            if (uint8_t(c) == pair.Atari) {
                c = char(pair.Ansi);
                break;
            }
        }
    }
    return result;
}

inline std::string AnsiToAtari(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        for (size_t i = 0; i < TwoWayPairs; ++i) {
            if (uint8_t(c) == Letters[i].Ansi) {
                c = char(Letters[i].Atari);
                break;
            }
        }
    }
    return result;
}

// The first place in data[0, length) where tag's bytes occur in full, or null.
inline const uint8_t* FindTag(const char* tag, const uint8_t* data, uint32_t length) {
    const size_t n = std::strlen(tag);
    if (n > length) return nullptr;
    for (size_t p = 0; p + n <= length; ++p) {
        if (std::memcmp(data + p, tag, n) == 0) return data + p;
    }
    return nullptr;
}

} // namespace atari_text
