// Small David Whittaker style tunes for the two layouts the shared test file does not cover,
// as real 68000 code: the init stores the chosen song's speed at $300, the play routine counts
// its calls at $302. Offsets in the comments are file offsets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace dw_fixture {

constexpr uint32_t SpeedWord = 0x300;
constexpr uint32_t PlayCountWord = 0x302;

inline std::vector<uint8_t> Bytes(std::initializer_list<uint16_t> words, size_t size = 0) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.push_back(uint8_t(w >> 8));
        bytes.push_back(uint8_t(w));
    }
    if (bytes.size() < size) bytes.resize(size);
    return bytes;
}

// Starts with the filter write; three songs of 10 bytes with speed and delay bytes.
inline std::vector<uint8_t> FilterLayout() {
    return Bytes({
        0x08F9, 0x0001, 0x00BF, 0xE001,         // 0: bset #1,$bfe001
        0x47FA, 0xFFF6,                         // 8: lea 0(pc),a3
        0x6100, 0x002E,                         // 12: bsr setup
        0xC0FC, 0x000A,                         // 16: mulu.w #10,d0
        0x41FA, 0x002C,                         // 20: lea songs(pc),a0
        0x1230, 0x0000,                         // 24: move.b (a0,d0.w),d1
        0x33C1, 0x0000, 0x0300,                 // 28: move.w d1,$300
        0x4E75,                                 // 34: rts
        0x6000, 0x0002,                         // 36: bra.w
        0x48E7, 0xFFFE,                         // 40: play: movem.l d0-d7/a0-a6,-(sp)
        0x47FA, 0xFFD2,                         // 44: lea 0(pc),a3
        0x5279, 0x0000, 0x0302,                 // 48: addq.w #1,$302
        0x4CDF, 0x7FFF,                         // 54: movem.l (sp)+,d0-d7/a0-a6
        0x4E75,                                 // 58: rts
        0x2F0B, 0x265F, 0x4E75,                 // 60: setup: move.l a3,-(sp); movea.l (sp)+,a3; rts
        0x0300, 0x0060, 0x0060, 0x0060, 0x0060, // 66: songs, speed 3, 4, 5
        0x0400, 0x0060, 0x0060, 0x0060, 0x0060, //
        0x0500, 0x0060, 0x0060, 0x0060, 0x0060, //
        0x0000, 0x0000,                         // 96: the track lists
    });
}

// The filter layout with what the search for its play routine meets past the song table: the
// channel stride ADDA.W #$30,A1 and its own audio-interrupt handler, whose vector write the init
// branches over (as a rip that had it patched out). The handler counts its calls at $304.
inline std::vector<uint8_t> HandlerLayout() {
    return Bytes({
        0x08F9, 0x0001, 0x00BF, 0xE001,         // 0: bset #1,$bfe001
        0x47FA, 0xFFF6,                         // 8: lea 0(pc),a3
        0x6100, 0x0040,                         // 12: bsr setup
        0xC0FC, 0x000A,                         // 16: mulu.w #10,d0
        0x41FA, 0x004E,                         // 20: lea songs(pc),a0
        0x1230, 0x0000,                         // 24: move.b (a0,d0.w),d1
        0x33C1, 0x0000, 0x0300,                 // 28: move.w d1,$300
        0xD2FC, 0x0030,                         // 34: adda.w #$30,a1
        0x6000, 0x000C,                         // 38: bra.w 52
        0x41FA, 0x0028,                         // 42: lea handler(pc),a0
        0x23C8, 0x0000, 0x0070,                 // 46: move.l a0,$70
        0x4E75,                                 // 52: rts
        0x6000, 0x0002,                         // 54: bra.w
        0x48E7, 0xFFFE,                         // 58: play: movem.l d0-d7/a0-a6,-(sp)
        0x47FA, 0xFFC0,                         // 62: lea 0(pc),a3
        0x5279, 0x0000, 0x0302,                 // 66: addq.w #1,$302
        0x4CDF, 0x7FFF,                         // 72: movem.l (sp)+,d0-d7/a0-a6
        0x4E75,                                 // 76: rts
        0x2F0B, 0x265F, 0x4E75,                 // 78: setup
        0x5279, 0x0000, 0x0304,                 // 84: handler: addq.w #1,$304
        0x33FC, 0x0780, 0x00DF, 0xF09C,         // 90: move.w #$0780,$dff09c
        0x4E73,                                 // 98: rte
        0x0300, 0x0082, 0x0082, 0x0082, 0x0082, // 100: songs, speed 3, 4, 5
        0x0400, 0x0082, 0x0082, 0x0082, 0x0082, //
        0x0500, 0x0082, 0x0082, 0x0082, 0x0082, //
        0x0000, 0x0000,                         // 130: the track lists
    });
}

// Starts by loading its base; two songs of 8 bytes (three channels) with a speed word, then a
// word above 255 that ends the table.
inline std::vector<uint8_t> BaseLayout() {
    return Bytes(
        {
            0x47FA, 0xFFFE,                 // 0: lea 0(pc),a3
            0x6100, 0x002A,                 // 4: bsr setup
            0xC0FC, 0x0008,                 // 8: mulu.w #8,d0
            0x41FA, 0x0028,                 // 12: lea songs(pc),a0
            0x3230, 0x0000,                 // 16: move.w (a0,d0.w),d1
            0x33C1, 0x0000, 0x0300,         // 20: move.w d1,$300
            0x4E75,                         // 26: rts
            0x48E7, 0xFFFE,                 // 28: play: movem.l d0-d7/a0-a6,-(sp)
            0x47FA, 0xFFDE,                 // 32: lea 0(pc),a3
            0x5279, 0x0000, 0x0302,         // 36: addq.w #1,$302
            0x4CDF, 0x7FFF,                 // 42: movem.l (sp)+,d0-d7/a0-a6
            0x4E75,                         // 46: rts
            0x2F0B, 0x265F, 0x4E75,         // 48: setup
            0x0003, 0x0100, 0x0100, 0x0100, // 54: songs, speed 3, 5
            0x0005, 0x0100, 0x0100, 0x0100, //
            0x1234, 0x0100, 0x0100, 0x0100, // 70: not a song
        },
        0x110);
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::filesystem::path SharedTune() {
    return std::filesystem::path(TIV_TESTDATA) / "whittaker/beast1.title.dw";
}

} // namespace dw_fixture
