// Reads the tags of an SNDH header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What the header says about a tune. Texts are 8-bit ANSI (Windows-1252), at most
// MaxTextLength characters, without leading or trailing white space.
struct SndhHeader {
    static constexpr size_t MaxTextLength = 127;
    static constexpr int32_t MaxSubtunes = 99;

    std::string Title;
    std::string Composer;
    std::string Ripper;
    std::string Converter;
    std::string Year;
    int32_t SubtuneCount = 1;
    int32_t DefaultSubtune = 1;
    int32_t ReplayRate = 50;
    uint16_t SubtuneTimes[MaxSubtunes + 1] = {}; // seconds per subtune 1-99; 0 = unknown
};

// Reads the header at the start of an unpacked tune of length bytes (68000 byte order). The
// tags are searched within the first 512 bytes, or up to "HDNS" when the header ends with it;
// a tag counts only where its value has the tag's form. The title, composer, ripper and
// converter tags are overwritten with zero bytes in data, so that later searches cannot match
// inside their texts. A missing title or composer is taken from the file's name or folder.
SndhHeader SndhHeaderParser(uint8_t* data, size_t length, const std::string& path);
