// Reads the tags of an SNDH header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

// Where the tags of a header lie and what its count and timer tags hold as written, for
// rewriting the header.
struct SndhHeaderLayout {
    bool Complete = false; // the header ends with "HDNS"
    // Bytes the header takes: up to "HDNS" and its four letters, or else to the end of the last
    // tag read (the title, composer, ripper, converter, count or timer tag with its text and
    // NUL), rounded up to even; never less than the 16 bytes up to and with "SNDH" at 12.
    size_t Length = 16;
    int32_t Count = -1;      // the two digits after "##" (0-99); -1 without the tag
    char Timer = 'V';        // 'A'-'D': a timer tag with up to three digits; 'V': VBL (or none)
    int32_t TimerValue = 50; // the timer's digits (0-999), or 50 or 60 for VBL
    // The texts of "TITL", "COMM", "RIPP", "CONV" and "YEAR" as the header holds them: in the
    // Atari ST character set, neither trimmed nor cut; none where the tag was not read.
    std::optional<std::string> Texts[5];
    // The tag read that starts first ("CONV", "TC", "HDNS", ...) and where; empty where none is
    // read. The searches start at the beginning of the tune, so this may lie in the entry branches
    // in front of "SNDH".
    std::string FirstTag;
    size_t FirstTagAt = 0;
};

// Reads the header at the start of an unpacked tune of length bytes (68000 byte order). The
// tags are searched within the first 512 bytes, or up to "HDNS" when the header ends with it;
// a tag counts only where its value has the tag's form. The title, composer, ripper and
// converter tags are overwritten with zero bytes in data, so that later searches cannot match
// inside their texts. A missing title or composer is taken from the file's name or folder.
// With layout, also tells where the tags lie.
SndhHeader SndhHeaderParser(uint8_t* data, size_t length, const std::string& path,
                            SndhHeaderLayout* layout = nullptr);
