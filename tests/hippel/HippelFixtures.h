// The shared Hippel tunes for the tests, and the extensions they are copied under.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace hippel_fixture {

inline std::string ReadShared(const std::string& name) {
    const auto path = std::filesystem::path(TIV_TESTDATA) / "hippel" / name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct SharedTune {
    const char* File;
    const char* Extension; // the variant it is played as
    int Subtunes;
};

// The Amiga COSO tune and the two Atari ST COSO tunes.
inline const std::vector<SharedTune>& SharedTunes() {
    static const std::vector<SharedTune> tunes = {{"wassermu-repaired.hipc", "hip", 3},
                                                  {"Jinks_Sid_ST.coso", "soc", 2},
                                                  {"Bomber_STe_with_samples.coso", "soc", 1}};
    return tunes;
}

inline std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace hippel_fixture
