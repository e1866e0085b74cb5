// Small Atari ST COSO tunes built for the tests.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace hippel_st {

// A small ST COSO tune: one instrument (sound sequence `sound`, volume program `volume`), voice
// A playing one note for 32 rows at speed 1, voices B and C resting.
struct SmallTune {
    uint8_t Note = 45;
    int8_t Transpose = 0;
    uint8_t Command = 0; // voice A's step command
    std::vector<uint8_t> Sound = {0xE6, 0x00, 0xE1};
    std::vector<uint8_t> Volume = {0x0F, 0xE1};
    std::array<uint8_t, 5> Instrument = {1, 0, 0, 0, 0}; // speed, sound, vibrato speed, amplitude, delay
    const char* Tag = "TFMX";
    std::vector<uint8_t> Bank; // digital samples behind the song table
};

inline std::vector<uint8_t> Build(const SmallTune& t) {
    std::vector<uint8_t> f(0x40, 0);
    auto put16 = [&](size_t at, uint32_t v) { f[at] = uint8_t(v >> 8), f[at + 1] = uint8_t(v); };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v >> 16), put16(at + 2, v); };
    auto table = [&](uint32_t field, const std::vector<std::vector<uint8_t>>& entries) {
        const size_t at = f.size();
        put32(field, uint32_t(at));
        f.resize(at + 2 * entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            put16(at + 2 * i, uint32_t(f.size()));
            f.insert(f.end(), entries[i].begin(), entries[i].end());
        }
    };
    std::memcpy(f.data(), "COSO", 4);
    std::memcpy(f.data() + 0x20, t.Tag, 4);
    f[0x31] = 1; // one song
    table(0x04, {t.Sound});
    std::vector<uint8_t> instrument(t.Instrument.begin(), t.Instrument.end());
    instrument.insert(instrument.end(), t.Volume.begin(), t.Volume.end());
    table(0x08, {instrument});
    table(0x0C, {{0xFE, 0x1F, t.Note, 0x00, 0xFF}, {0xFD, 0x1F, 0xFF}});
    put32(0x10, uint32_t(f.size()));
    f.insert(f.end(), {0, uint8_t(t.Transpose), 0, t.Command, 1, 0, 0, 0, 1, 0, 0, 0});
    put32(0x14, uint32_t(f.size()));
    f.insert(f.end(), {0, 0, 0, 0, 0, 1});
    if (!t.Bank.empty()) {
        put32(0x1C, uint32_t(f.size()));
        f.insert(f.end(), t.Bank.begin(), t.Bank.end());
    }
    if (f.size() & 1) f.push_back(0);
    return f;
}

} // namespace hippel_st
