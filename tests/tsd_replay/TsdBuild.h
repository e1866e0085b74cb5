// Small TSD files for the tests: a header, three position lists, instruments with their
// sequences, and patterns, laid out as the format has them (offsets from the "MS30" tag).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tsd_build {

using Bytes = std::vector<uint8_t>;

// Each instrument gets a 32-byte record in the table; its two sequences are stored back to back
// after the table, and the record points to them.
struct Instrument {
    Bytes VolumeSequence{0x0F, 0xFF};           // volume 15, held
    Bytes NoteSequence{0x01, 0x00, 0x0F, 0x00}; // triangle at the played note, held
    Bytes Effects = Bytes(14, 0);               // record bytes 8-21
};

// Pattern indexes Tune::Patterns; Build throws std::out_of_range through at() when there is no
// such pattern.
struct Position {
    int Pattern;
    int8_t Transpose = 0;
};

struct Tune {
    std::string Title = "Test", Composer = "Tests";
    uint8_t GlobalCounter = 1, GlobalSpeed = 8, EffectDivider = 1;
    std::vector<Instrument> Instruments{Instrument{}};
    std::vector<Bytes> Patterns;
    std::vector<Position> Lists[3];
    int Loop[3] = {0, 0, 0}; // the entry each list continues from
};

// Writes v big-endian, most significant byte first; b must already hold at + 4 bytes.
inline void PutLong(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

inline Bytes Build(const Tune& t) {
    // Copying at most 31 characters keeps a NUL at the end of both 32-byte text fields.
    Bytes head(64, 0);
    for (size_t i = 0; i < t.Title.size() && i < 31; ++i) head[i] = uint8_t(t.Title[i]);
    for (size_t i = 0; i < t.Composer.size() && i < 31; ++i) head[32 + i] = uint8_t(t.Composer[i]);
    // Every offset written below counts from the tag, because the header is put in front only at
    // the end.
    Bytes b(0x30, 0);
    b[0] = 'M', b[1] = 'S', b[2] = '3', b[3] = '0';
    b[0x0C] = t.GlobalCounter;
    b[0x0D] = t.GlobalSpeed;
    b[0x0F] = t.EffectDivider;
    b[0x11] = 4;
    // Lists back to back, then the instrument table, the sequences and the patterns.
    size_t listSize = 0;
    // A list takes 6 bytes a position plus an 8-byte end entry: with one position in each list
    // that is 3 * 14 = 42 bytes, so the table starts at 0x30 + 42 = 0x5A.
    for (const auto& list : t.Lists) listSize += 6 * list.size() + 8;
    const size_t table = 0x30 + listSize;
    // One record more than there are instruments: record 0 stays zero and instrument i sits at
    // record i + 1. With one default instrument the sequences start at 0x5A + 64 = 0x9A and the
    // patterns at 0x9A + 6 = 0xA0.
    const size_t sequences = table + 32 * (t.Instruments.size() + 1);
    size_t patterns = sequences;
    for (const auto& i : t.Instruments) patterns += i.VolumeSequence.size() + i.NoteSequence.size();
    std::vector<size_t> patternAt;
    size_t end = patterns;
    for (const auto& p : t.Patterns) {
        patternAt.push_back(end);
        end += p.size();
    }
    b.resize(end, 0);
    size_t at = 0x30;
    for (int v = 0; v < 3; ++v) {
        PutLong(b, 0x20 + 4 * size_t(v), uint32_t(at));
        const size_t first = at;
        for (const Position& p : t.Lists[v]) {
            PutLong(b, at, uint32_t(patternAt.at(size_t(p.Pattern))));
            b[at + 5] = uint8_t(p.Transpose);
            at += 6;
        }
        // The end marker is followed by the offset of the entry to continue from; a Loop equal to
        // the list's length points at the marker itself.
        PutLong(b, at, 0xFFFFFFFFu);
        PutLong(b, at + 4, uint32_t(first + 6 * size_t(t.Loop[v])));
        at += 8;
    }
    PutLong(b, 0x04, uint32_t(table));
    PutLong(b, 0x08, uint32_t(t.Instruments.size() - 1));
    size_t s = sequences;
    for (size_t i = 0; i < t.Instruments.size(); ++i) {
        const Instrument& in = t.Instruments[i];
        const size_t record = table + 32 * (i + 1);
        // Record layout: the volume sequence offset at 0, the note sequence offset at 4, and the
        // effect bytes from 8.
        PutLong(b, record, uint32_t(s));
        std::copy(in.VolumeSequence.begin(), in.VolumeSequence.end(), b.begin() + long(s));
        s += in.VolumeSequence.size();
        PutLong(b, record + 4, uint32_t(s));
        std::copy(in.NoteSequence.begin(), in.NoteSequence.end(), b.begin() + long(s));
        s += in.NoteSequence.size();
        std::copy(in.Effects.begin(), in.Effects.end(), b.begin() + long(record + 8));
    }
    for (size_t p = 0; p < t.Patterns.size(); ++p)
        std::copy(t.Patterns[p].begin(), t.Patterns[p].end(), b.begin() + long(patternAt[p]));
    head.insert(head.end(), b.begin(), b.end());
    return head;
}

} // namespace tsd_build
