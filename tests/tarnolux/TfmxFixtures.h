#pragma once

// TFMX pairs of a test's own, made at test time from the shared ones.

#include "TestSupport.h"
#include "plugins/tfmx/TfmxPair.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tfmxfixtures {

// The song table's tempos follow its end steps, a word per slot.
constexpr uint32_t kTempoWords = 0x180;

// A pair "mdat.NAME" and "smpl.NAME" whose first song is a short one that ends by itself: GemX's
// fifth (70 play calls), put in the first slot of the song file's song table.
inline std::string shortSong(testsupport::TempFolder& folder, const std::string& name) {
    std::vector<uint8_t> song = testsupport::readAll(testsupport::testdata("tfmx/mdat.GemX_ingame"));
    const int fifth = tfmx::SongList(tfmx::SlotsFromFile(song)).at(4);
    for (const uint32_t table : {tfmx::StartWords, tfmx::EndWords, kTempoWords})
        std::copy_n(song.begin() + table + 2 * fifth, 2, song.begin() + table);
    folder.write("smpl." + name, testsupport::readAll(testsupport::testdata("tfmx/smpl.GemX_ingame")));
    return folder.write("mdat." + name, song);
}

// A damaged pair "mdat.NAME": the song file cut after 0x600 bytes, its samples whole. The replay
// plays it to its end without a sound.
inline std::string cutSong(testsupport::TempFolder& folder, const std::string& name) {
    std::vector<uint8_t> song = testsupport::readAll(testsupport::testdata("tfmx/mdat.Turrican2_world_1"));
    song.resize(0x600);
    folder.write("smpl." + name, testsupport::readAll(testsupport::testdata("tfmx/smpl.Turrican2_world_1")));
    return folder.write("mdat." + name, song);
}

} // namespace tfmxfixtures
