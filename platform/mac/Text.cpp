/*
 * Checks and repairs UTF-8: one decoder accepts only well-formed sequences (no overlong forms,
 * surrogates or code points above U+10FFFF), and the public functions use it to validate bytes, to
 * swap each undecodable byte for U+FFFD, or to read text that is not UTF-8 as Latin-1.
 */
#include "Text.h"

#include <cstdint>

namespace mac {

namespace {

// The length of the well-formed UTF-8 sequence at bytes[i]; 0 when none starts there.
size_t sequenceLength(std::string_view bytes, size_t i) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    size_t extra = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // The whole sequence must fit: a lead E2 with only one byte after it has bytes.size() - i = 2,
    // which is not more than extra = 2, so it gives 0.
    if (bytes.size() - i <= extra) return 0;
    for (size_t k = 1; k <= extra; ++k) {
        const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // No overlong forms, no surrogates, nothing beyond U+10FFFF.
    if ((extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return extra + 1;
}

} // namespace

bool isValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = sequenceLength(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string utf8ForDisplay(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        if (const size_t length = sequenceLength(bytes, i)) {
            text.append(bytes.substr(i, length));
            i += length;
        } else {
            // Only the failing byte is skipped, so a cut sequence E2 82 gives two replacement
            // characters, since 82 alone starts nothing either.
            text += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return text;
}

std::string stringWithDefaultCStringEncoding(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            // Each byte of 0x80 or more becomes the code point of the same value in two bytes:
            // 0xE9 gives 0xC3 then 0xA9.
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

} // namespace mac
