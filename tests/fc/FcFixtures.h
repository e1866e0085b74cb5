// Future Composer tunes for the tests: the shared files and a small SMOD tune built in place.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fc_fixture {

inline std::filesystem::path SharedFile(const std::string& name) {
    return std::filesystem::path(TIV_TESTDATA) / "fc" / name;
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline uint32_t Long(const std::vector<uint8_t>& f, uint32_t at) {
    return uint32_t(f[at]) << 24 | uint32_t(f[at + 1]) << 16 | uint32_t(f[at + 2]) << 8 | f[at + 3];
}
inline void PutLong(std::vector<uint8_t>& f, uint32_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(value >> (24 - 8 * i));
}

// One step of one pattern on every voice; voice 1 plays note with the pattern transpose, the
// others rest. Instrument 0 plays wave 10 with the frequency sequence's transpose byte and
// volume 64.
struct SmallTune {
    uint8_t Note = 0x19;
    int8_t Transpose = 0;
    uint8_t FreqTranspose = 0;
    uint8_t Speed = 0;
    uint8_t Vibrato[3] = {0, 0, 0}; // speed, depth, delay
    uint8_t Portamento = 0;         // info byte of the row after the note
};

constexpr uint32_t SmallSteps = 100, SmallPatterns = 114, SmallFreq = 178, SmallVol = 242, SmallEnd = 306;

inline std::vector<uint8_t> Build(const SmallTune& t) {
    std::vector<uint8_t> f(SmallEnd, 0);
    f[0] = 'S', f[1] = 'M', f[2] = 'O', f[3] = 'D';
    PutLong(f, 4, 13);
    PutLong(f, 8, SmallPatterns);
    PutLong(f, 12, 128);
    PutLong(f, 16, SmallFreq);
    PutLong(f, 20, 64);
    PutLong(f, 24, SmallVol);
    PutLong(f, 28, 64);
    PutLong(f, 32, SmallEnd);
    f[SmallSteps + 1] = uint8_t(t.Transpose);
    for (int voice = 1; voice < 4; ++voice) f[SmallSteps + 3 * voice] = 1; // the empty pattern
    f[SmallSteps + 12] = t.Speed;
    f[SmallPatterns] = t.Note;
    if (t.Portamento != 0) f[SmallPatterns + 1] = 0x80, f[SmallPatterns + 3] = t.Portamento;
    const uint8_t freq[] = {0xE2, 0x0A, t.FreqTranspose, 0xE1};
    std::copy(std::begin(freq), std::end(freq), f.begin() + SmallFreq);
    const uint8_t vol[] = {0x01, 0x00, t.Vibrato[0], t.Vibrato[1], t.Vibrato[2], 0x40, 0xE1};
    std::copy(std::begin(vol), std::end(vol), f.begin() + SmallVol);
    return f;
}

} // namespace fc_fixture

namespace fc_fixture {

// A tune of either version from its parts, each block placed after the previous one. Patterns
// are 64 bytes, sequences 64 bytes or more (their 64-byte blocks follow one another).
struct TuneParts {
    struct Sample {
        std::vector<uint8_t> Data; // an even number of bytes
        uint16_t LoopBytes = 0;
        uint16_t LoopWords = 1;
    };
    bool Fc14 = false;
    std::vector<std::array<uint8_t, 13>> Steps;
    std::vector<std::vector<uint8_t>> Patterns, Freq, Vol;
    std::vector<Sample> Samples;             // slots 0..9
    std::vector<std::vector<uint8_t>> Waves; // 1.4 only: waves 10.., an even number of bytes each
};

inline void Append(std::vector<uint8_t>& f, std::vector<uint8_t> block, size_t blockBytes) {
    block.resize(std::max<size_t>(1, (block.size() + blockBytes - 1) / blockBytes) * blockBytes);
    f.insert(f.end(), block.begin(), block.end());
}

inline std::vector<uint8_t> Assemble(const TuneParts& t) {
    std::vector<uint8_t> f(t.Fc14 ? 180 : 100, 0);
    const char* tag = t.Fc14 ? "FC14" : "SMOD";
    std::copy(tag, tag + 4, f.begin());
    for (const auto& step : t.Steps) f.insert(f.end(), step.begin(), step.end());
    PutLong(f, 4, uint32_t(13 * t.Steps.size()));
    // Each block: its offset and its length into the header.
    const auto blocks = [&f](uint32_t field, const std::vector<std::vector<uint8_t>>& list) {
        const uint32_t start = uint32_t(f.size());
        for (const auto& block : list) Append(f, block, 64);
        PutLong(f, field, start);
        PutLong(f, field + 4, uint32_t(f.size()) - start);
    };
    blocks(8, t.Patterns);
    blocks(16, t.Freq);
    blocks(24, t.Vol);
    const uint32_t samples = uint32_t(f.size());
    PutLong(f, 32, samples);
    for (size_t i = 0; i < t.Samples.size() && i < 10; ++i) {
        const auto& s = t.Samples[i];
        const uint32_t entry = 40 + 6 * uint32_t(i);
        f[entry] = uint8_t(s.Data.size() / 2 >> 8), f[entry + 1] = uint8_t(s.Data.size() / 2);
        f[entry + 2] = uint8_t(s.LoopBytes >> 8), f[entry + 3] = uint8_t(s.LoopBytes);
        f[entry + 4] = uint8_t(s.LoopWords >> 8), f[entry + 5] = uint8_t(s.LoopWords);
        f.insert(f.end(), s.Data.begin(), s.Data.end());
        if (t.Fc14 && !s.Data.empty()) f.insert(f.end(), 2, 0);
    }
    if (!t.Fc14) {
        PutLong(f, 36, uint32_t(f.size()) - samples);
        return f;
    }
    PutLong(f, 36, uint32_t(f.size()));
    for (size_t i = 0; i < t.Waves.size() && i < 80; ++i) {
        f[100 + i] = uint8_t(t.Waves[i].size() / 2);
        f.insert(f.end(), t.Waves[i].begin(), t.Waves[i].end());
    }
    return f;
}

// One step: voice 1 plays pattern 0 with the transpose, the other voices the empty pattern 1.
inline std::array<uint8_t, 13> Step(uint8_t pattern = 0, uint8_t speed = 0) {
    return {pattern, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, speed};
}

} // namespace fc_fixture
