#pragma once

// Helpers for the playback tests: the shared modules, decoding through each player and small
// ProTracker fixtures.

#include "Bassmod.h"
#include "KVMilkyPlay.h"
#include "PlayerRecords.h"
#include "TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace playersupport {

// Every module file of the shared test data, sorted.
inline std::vector<std::string> sharedModules() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testsupport::testdata("modules")))
        if (entry.is_regular_file() && entry.path().extension() != ".txt")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// 44100 Hz 16-bit stereo frames of a module as libopenmpt renders it once through; empty when it
// does not load.
inline std::vector<int16_t> openmptPcm(const std::string& module) {
    mac::Bassmod bassmod;
    std::vector<int16_t> pcm;
    if (!bassmod.BASSMOD_Init(mac::BASSMOD_DEVICE_DECODE, 44100, 0) ||
        !bassmod.BASSMOD_MusicLoad(false, module.c_str(), 0, 0, 0x2001))
        return pcm;
    std::vector<int16_t> block(20000);
    for (int32_t got; (got = bassmod.BASSMOD_MusicDecode(block.data(), 40000)) > 0;)
        pcm.insert(pcm.end(), block.begin(), block.begin() + got / 2);
    return pcm;
}

// libopenmpt's length of the module in seconds, 0 when it does not take it.
inline double openmptSeconds(const std::string& module) {
    mac::Bassmod bassmod;
    if (!bassmod.BASSMOD_Init(mac::BASSMOD_DEVICE_DECODE, 44100, 0) ||
        !bassmod.BASSMOD_MusicLoad(false, module.c_str(), 0, 0, 0x402000))
        return 0;
    return std::max<int64_t>(bassmod.BASSMOD_MusicGetLength(true), 0) / 176400.0;
}

inline std::vector<int16_t> milkyPlayPcm(const std::string& module) {
    mac::KVMilkyPlay player;
    std::vector<int16_t> pcm;
    if (!player.loadFileAtPath(module, false)) return pcm;
    std::vector<int16_t> block(2 * 4096);
    while (const size_t frames = player.decode(block.data(), 4096))
        pcm.insert(pcm.end(), block.begin(), block.begin() + long(2 * frames));
    return pcm;
}

inline double seconds(const std::vector<int16_t>& stereo) {
    return stereo.size() / 2 / 44100.0;
}

// A four-channel ProTracker module without samples: positions orders, each of patterns
// patterns of 64 empty rows, and on row 0 of pattern 0 a jump back to position 0 when asked.
inline testsupport::Bytes protrackerFixture(int positions, const std::vector<int>& orders, int patterns,
                                            bool jumpInPatternZero) {
    testsupport::Bytes mod(1084 + size_t(patterns) * 1024);
    mod.put(0, "fixture");
    mod.byte(950, uint8_t(positions)).byte(951, 127);
    for (size_t i = 0; i < orders.size(); ++i) mod.byte(952 + i, uint8_t(orders[i]));
    mod.put(1080, "M.K.");
    if (jumpInPatternZero) mod.byte(1084 + 2, 0x0B).byte(1084 + 3, 0x00);
    return mod;
}

// A ProTracker module of short sub-songs: each position plays its own pattern at speed 1 (20 ms
// a row); pattern i ends on row `rows` - 1 with a break to the next position, or with a jump back
// to its own position when each position is to be a sub-song of its own. Channel 1 plays a looped
// square wave from row 0 of each pattern; a silent one is the same song without that note.
inline std::vector<uint8_t> shortModule(int positions, int rows, bool subSongs, bool sounding = true) {
    const size_t samples = 1084 + size_t(positions) * 1024;
    testsupport::Bytes mod(samples);
    mod.put(0, "short");
    mod.put(20, "square");
    mod.wordBE(42, 16).byte(45, 64).wordBE(46, 0).wordBE(48, 16); // sample 1: 32 bytes, looped
    for (size_t i = 0; i < 32; ++i) mod.byte(samples + i, i < 16 ? 0x50 : 0xB0);
    mod.byte(950, uint8_t(positions)).byte(951, 127);
    for (int i = 0; i < positions; ++i) mod.byte(952 + size_t(i), uint8_t(i));
    mod.put(1080, "M.K.");
    for (int p = 0; p < positions; ++p) {
        const size_t pattern = 1084 + size_t(p) * 1024;
        mod.byte(pattern + 2, 0x0F).byte(pattern + 3, 0x01); // speed 1
        if (sounding) mod.wordBE(pattern + 4, 428).byte(pattern + 6, 0x10); // channel 1: sample 1
        const size_t last = pattern + size_t(rows - 1) * 16 + 4;
        if (subSongs)
            mod.byte(last + 2, 0x0B).byte(last + 3, uint8_t(p)); // jump to itself
        else
            mod.byte(last + 2, 0x0D).byte(last + 3, 0x00); // break to the next position
    }
    return mod;
}

// One position of 64 rows at speed 6 and 125 BPM (7.68 s): on row 0 channel 0 plays a looped
// square wave of 32 bytes at period 428, which sounds at 3546895 / 428 / 32 = 258.97 Hz.
constexpr double kToneSeconds = 7.68;
constexpr double kToneHz = 3546895.0 / 428 / 32;

inline std::vector<uint8_t> protrackerToneFixture() {
    testsupport::Bytes mod = protrackerFixture(1, {0}, 1, false);
    mod.put(20, "square");
    mod.wordBE(42, 16).byte(45, 64).wordBE(46, 0).wordBE(48, 16);
    mod.wordBE(1084, 428).byte(1086, 0x10); // sample 1, no effect
    for (size_t i = 0; i < 32; ++i) mod.byte(2108 + i, i < 16 ? 0x50 : 0xB0);
    return mod;
}

// Sign changes per second of the two channels mixed: follows the pitch of what plays.
inline double monoCrossingsPerSecond(const std::vector<int16_t>& stereo) {
    size_t crossings = 0;
    int last = 0;
    for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
        const int mixed = stereo[i] + stereo[i + 1];
        const int sign = mixed > 256 ? 1 : mixed < -256 ? -1 : 0;
        if (sign != 0 && last != 0 && sign != last) ++crossings;
        if (sign != 0) last = sign;
    }
    return stereo.empty() ? 0 : crossings / seconds(stereo);
}

// A library record of a file, never played.
inline tarnolux::TrackRecord recordFor(const std::string& path) {
    const std::filesystem::path file(path);
    tarnolux::TrackRecord record;
    record.tbcol1 = file.filename().string();
    record.tbcol3 = file.parent_path().string();
    record.tbcol4 = "0";
    return record;
}

// Runs the SDL sound output without a sound card.
inline void useDummySound() {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
}

} // namespace playersupport
