// Future Composer tunes for the tests: the shared files and a small SMOD tune built in place.
#pragma once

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
