// Small Hippel tunes built for the tests: COSO files (pointer tables, compressed patterns,
// samples inside) and plain TFMX files (64-byte blocks, samples inside or in a file of their
// own), with four voices (3-byte track entries) or seven (4-byte entries, 8-byte songs).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hippel_build {

using Bytes = std::vector<uint8_t>;

struct Sample {
    Bytes Data;
    uint16_t LoopOffset = 0; // bytes
    uint16_t LoopWords = 0;  // 0: the whole sample
};

struct Song {
    uint16_t First = 0, Last = 0, Speed = 3;
};

struct Tune {
    std::vector<Bytes> Sounds, Volumes, Patterns;
    std::vector<Bytes> Steps; // voices x 3 (or 4) bytes each
    std::vector<Song> Songs;
    std::vector<Sample> Samples;
    bool SevenVoices = false;
};

inline void PutWord(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = uint8_t(v >> 8), b[at + 1] = uint8_t(v);
}
inline void PutLong(Bytes& b, size_t at, uint32_t v) {
    PutWord(b, at, v >> 16);
    PutWord(b, at + 2, v & 0xFFFF);
}
inline uint32_t Word(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 8 | b[at + 1];
}
inline uint32_t Long(const Bytes& b, size_t at) {
    return Word(b, at) << 16 | Word(b, at + 2);
}

// A square wave: one cycle of 16 high and 16 low bytes.
inline Sample Square() {
    Sample s;
    for (int i = 0; i < 32; ++i) s.Data.push_back(i < 16 ? 100 : uint8_t(-100));
    return s;
}

// The sub-header every file has: counts of sequences, patterns, steps, songs and samples.
inline void SubHeader(Bytes& b, size_t at, const Tune& t, uint32_t sampleCount) {
    const char* tag = "TFMX";
    b.resize(std::max(b.size(), at + 0x20));
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(tag[i]);
    PutWord(b, at + 4, uint32_t(t.Sounds.size()) - 1);
    PutWord(b, at + 6, uint32_t(t.Volumes.size()) - 1);
    PutWord(b, at + 8, uint32_t(t.Patterns.size()) - 1);
    PutWord(b, at + 10, uint32_t(t.Steps.size()) - 1);
    PutWord(b, at + 12, 0x40);
    PutWord(b, at + 16, uint32_t(t.Songs.size()));
    PutWord(b, at + 18, sampleCount);
}

inline void SongTable(Bytes& b, const Tune& t) {
    for (const Song& s : t.Songs) {
        const size_t at = b.size();
        b.resize(at + (t.SevenVoices ? 8 : 6));
        PutWord(b, at, s.First);
        PutWord(b, at + 2, s.Last);
        PutWord(b, b.size() - 2, s.Speed);
    }
    b.resize(b.size() + (t.SevenVoices ? 8 : 6)); // the empty entry behind the songs
}

inline uint16_t LoopWords(const Sample& s) {
    return s.LoopWords != 0 ? s.LoopWords : uint16_t(s.Data.size() / 2);
}

inline Bytes Coso(const Tune& t) {
    Bytes b(0x40);
    const char* tag = "COSO";
    for (int i = 0; i < 4; ++i) b[i] = uint8_t(tag[i]);
    SubHeader(b, 0x20, t, uint32_t(t.Samples.size()));
    // pointer tables, then the data they point at
    auto table = [&](size_t field, const std::vector<Bytes>& items) {
        PutLong(b, field, uint32_t(b.size()));
        const size_t at = b.size();
        b.resize(at + 2 * items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            PutWord(b, at + 2 * i, uint32_t(b.size()));
            b.insert(b.end(), items[i].begin(), items[i].end());
        }
    };
    table(0x04, t.Sounds);
    table(0x08, t.Volumes);
    table(0x0C, t.Patterns);
    PutLong(b, 0x10, uint32_t(b.size()));
    for (const Bytes& s : t.Steps) b.insert(b.end(), s.begin(), s.end());
    PutLong(b, 0x14, uint32_t(b.size()));
    SongTable(b, t);
    PutLong(b, 0x18, uint32_t(b.size()));
    uint32_t offset = 0;
    for (const Sample& s : t.Samples) {
        const size_t at = b.size();
        b.resize(at + 10);
        PutLong(b, at, offset);
        PutWord(b, at + 4, uint32_t(s.Data.size() / 2));
        PutWord(b, at + 6, s.LoopOffset);
        PutWord(b, at + 8, LoopWords(s));
        offset += uint32_t(s.Data.size());
    }
    b.resize((b.size() + 10 + 1) & ~size_t(1)); // the empty entry; the data at an even offset
    PutLong(b, 0x1C, uint32_t(b.size()));
    for (const Sample& s : t.Samples) b.insert(b.end(), s.Data.begin(), s.Data.end());
    return b;
}

// A plain TFMX file; with external set, the sample data is left out and returned there.
inline Bytes Tfmx(const Tune& t, Bytes* external = nullptr) {
    Bytes b;
    SubHeader(b, 0, t, uint32_t(t.Samples.size()));
    auto blocks = [&](const std::vector<Bytes>& items) {
        for (const Bytes& item : items) {
            Bytes block = item;
            block.resize(64);
            b.insert(b.end(), block.begin(), block.end());
        }
    };
    blocks(t.Sounds);
    blocks(t.Volumes);
    blocks(t.Patterns);
    for (const Bytes& s : t.Steps) b.insert(b.end(), s.begin(), s.end());
    SongTable(b, t);
    uint32_t offset = 0;
    for (const Sample& s : t.Samples) {
        const size_t at = b.size();
        b.resize(at + 30);
        PutLong(b, at + 18, offset);
        PutWord(b, at + 22, uint32_t(s.Data.size() / 2));
        PutLong(b, at + 24, s.LoopOffset);
        PutWord(b, at + 28, LoopWords(s));
        offset += uint32_t(s.Data.size());
    }
    Bytes& data = external ? *external : b;
    for (const Sample& s : t.Samples) data.insert(data.end(), s.Data.begin(), s.Data.end());
    return b;
}

// One note on voice 0 (COSO pattern: FE 1F, the note, FF), the other voices empty; sample 0 is
// the square wave, sound sequence 0 retriggers it, instrument 0 holds volume 64.
inline Tune OneNote(uint8_t note = 0x19, int8_t transpose = 0, uint8_t speed = 3) {
    Tune t;
    t.Sounds = {{0xE2, 0x00, 0x00, 0xE1}};
    t.Volumes = {{0x01, 0x00, 0x00, 0x00, 0x00, 0x40, 0xE1}};
    t.Patterns = {{0xFE, 0x1F, note, 0x00, 0xFF}, {0xFD, 0x1F, 0xFF}};
    t.Steps = {{0x00, uint8_t(transpose), 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00}};
    t.Songs = {{0, 0, speed}};
    t.Samples = {Square()};
    return t;
}

// A plain TFMX pattern of 32 rows with one note at row 0.
inline Bytes TfmxPattern(uint8_t note, uint8_t info = 0) {
    Bytes p(64);
    p[0] = note, p[1] = info;
    return p;
}

} // namespace hippel_build
