// TFMX tunes for the routine's tests: the shared song/sample pairs, and small song files built
// in place from steps, patterns and macros.
#pragma once

#include "plugins/tfmx/replay/TfmxRoutine.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tfmx_fixture {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline Bytes SharedFile(const std::string& name) {
    return ReadFile(std::filesystem::path(TIV_TESTDATA) / "tfmx" / name);
}

inline uint16_t Word(const Bytes& f, size_t at) {
    return uint16_t(f[at] << 8 | f[at + 1]);
}
inline uint32_t Long(const Bytes& f, size_t at) {
    return uint32_t(Word(f, at)) << 16 | Word(f, at + 2);
}
inline void PutWord(Bytes& f, size_t at, uint16_t value) {
    f[at] = uint8_t(value >> 8), f[at + 1] = uint8_t(value);
}
inline void PutLong(Bytes& f, size_t at, uint32_t value) {
    PutWord(f, at, uint16_t(value >> 16)), PutWord(f, at + 2, uint16_t(value));
}

// The D0 values of a song file's songs: slots 0-30 with end >= start, start + end > 0 and a
// start not taken by an earlier song, as slot + 1.
inline std::vector<uint32_t> SongSlots(const Bytes& mdat) {
    std::vector<uint32_t> slots, starts;
    for (uint32_t i = 0; i < 31; ++i) {
        const uint16_t start = Word(mdat, 0x100 + 2 * i), end = Word(mdat, 0x140 + 2 * i);
        if (end < start || start + end == 0 || std::find(starts.begin(), starts.end(), start) != starts.end())
            continue;
        starts.push_back(start);
        slots.push_back(i + 1);
    }
    return slots;
}

// One step: pattern and transpose per track; tracks not given are idle.
inline std::array<uint8_t, 16> Step(std::initializer_list<std::pair<uint8_t, int8_t>> tracks) {
    std::array<uint8_t, 16> step{};
    for (int i = 0; i < 8; ++i) step[2 * i] = 0xFF;
    int i = 0;
    for (const auto& [pattern, transpose] : tracks) {
        step[2 * i] = pattern, step[2 * i + 1] = uint8_t(transpose);
        ++i;
    }
    return step;
}
inline std::array<uint8_t, 16> CommandStep(uint16_t command, uint16_t a, uint16_t b) {
    return {0xEF,
            0xFE,
            uint8_t(command >> 8),
            uint8_t(command),
            uint8_t(a >> 8),
            uint8_t(a),
            uint8_t(b >> 8),
            uint8_t(b)};
}

struct Tune {
    std::vector<std::array<uint8_t, 16>> Steps;
    std::vector<std::vector<uint32_t>> Patterns; // 4-byte entries
    std::vector<std::vector<uint32_t>> Macros;   // 4-byte commands
    uint16_t Tempo = 5;
    uint16_t Start = 0, End = 0xFFFF; // End 0xFFFF: the last step
};

// A song file with the layout of the shared ones: header, steps, patterns, macros, then the
// pattern and macro pointer tables.
inline Bytes Build(const Tune& t) {
    Bytes f(0x200, 0);
    const char tag[] = "TFMX-SONG ";
    std::copy(tag, tag + 10, f.begin());
    PutWord(f, 0x0A, 1);
    PutWord(f, 0x100, t.Start);
    PutWord(f, 0x140, t.End == 0xFFFF ? uint16_t(t.Steps.size() - 1) : t.End);
    PutWord(f, 0x180, t.Tempo);
    PutLong(f, 0x1D0, 0x200);
    for (const auto& step : t.Steps) f.insert(f.end(), step.begin(), step.end());
    auto put = [&f](const std::vector<std::vector<uint32_t>>& blocks) {
        std::vector<uint32_t> offsets;
        for (const auto& block : blocks) {
            offsets.push_back(uint32_t(f.size()));
            for (uint32_t entry : block) {
                f.resize(f.size() + 4);
                PutLong(f, f.size() - 4, entry);
            }
        }
        return offsets;
    };
    const std::vector<uint32_t> patterns = put(t.Patterns), macros = put(t.Macros);
    PutLong(f, 0x1D4, uint32_t(f.size()));
    for (uint32_t at : patterns) f.resize(f.size() + 4), PutLong(f, f.size() - 4, at);
    PutLong(f, 0x1D8, uint32_t(f.size()));
    for (uint32_t at : macros) f.resize(f.size() + 4), PutLong(f, f.size() - 4, at);
    return f;
}

// Sample file: the zeroed first 4 bytes, then a square wave of 32 words at offset 4.
inline Bytes SquareSamples() {
    Bytes s(4, 0);
    for (int i = 0; i < 64; ++i) s.push_back(i < 32 ? 0x60 : 0xA0);
    return s;
}

// A macro that plays the square wave at the note (+ transpose) with volume v, then stops.
inline std::vector<uint32_t> SquareMacro(uint8_t volume = 64, int8_t transpose = 0) {
    return {0x00000000, 0x02000004,
            0x03000020, 0x0E000000u | volume,
            0x01000000, 0x08000000u | uint32_t(uint8_t(transpose)) << 16,
            0x07000000};
}

// Song file, gap and sample file as the plug-in places them from the song file's address.
inline Bytes Placed(const Bytes& mdat, const Bytes& smpl) {
    Bytes all = mdat;
    all.resize(TfmxSampleAddress(uint32_t(mdat.size())) - TfmxDataAddress, 0);
    all.insert(all.end(), smpl.begin(), smpl.end());
    return all;
}

// Pattern entries. Notes: aa = note (+$80: with a wait of ee rows), bb macro, c volume, d voice.
constexpr uint32_t Note(uint8_t note, uint8_t voice = 0, uint8_t wait = 0) {
    return uint32_t(0x80 | note) << 24 | 0x00F000u | voice << 8 | wait;
}
constexpr uint32_t End = 0xF0000000, Stop = 0xF4000000;

} // namespace tfmx_fixture
