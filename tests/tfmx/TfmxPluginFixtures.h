// TFMX pairs for the plug-in's tests: the shared files, copied into folders of the test's own,
// and small song files built in place.
#pragma once

#include "tests/plugins/PluginTestSupport.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace tfmx_fixture {

inline std::filesystem::path SharedFile(const std::string& name) {
    return std::filesystem::path(TIV_TESTDATA) / "tfmx" / name;
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The four shared pairs (the part behind "mdat.") and their song counts.
inline const std::vector<std::pair<std::string, int>>& SharedPairs() {
    static const std::vector<std::pair<std::string, int>> pairs = {
        {"Turrican2_loader", 1}, {"Turrican2_world_1", 8}, {"GemX_ingame", 5}, {"QuikSilva_ingame", 3}};
    return pairs;
}

// A song file: the tag, then the header with the given slots (start, end); the other slots
// are 0..0. At least 0x200 bytes unless length says otherwise.
struct Slot {
    int Index;
    uint16_t Start, End;
};
inline std::string SongFile(const std::vector<Slot>& entries, const std::string& tag = "TFMX-SONG ",
                            size_t length = 0x400) {
    std::string bytes(std::max<size_t>(length, 0x180), '\0');
    bytes.replace(0, tag.size(), tag);
    for (const Slot& s : entries) {
        bytes[0x100 + 2 * s.Index] = char(s.Start >> 8);
        bytes[0x101 + 2 * s.Index] = char(s.Start);
        bytes[0x140 + 2 * s.Index] = char(s.End >> 8);
        bytes[0x141 + 2 * s.Index] = char(s.End);
    }
    bytes.resize(length);
    return bytes;
}

// Sample bytes 0, 1, 2, ... of the given length.
inline std::string SampleFile(size_t length) {
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i) bytes[i] = char(i);
    return bytes;
}

} // namespace tfmx_fixture
