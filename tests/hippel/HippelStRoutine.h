// Our Hippel routine playing Atari ST tunes on an emulated machine (through Paula), and the same
// tunes' original replays in SNDH files on the emulated ST (through the YM2149), tick by tick.
#pragma once

#include "HippelFixtures.h"
#include "ReplayHarness.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

REPLAY_ROUTINE(hippel_replay)

namespace hippel_st {

constexpr uint32_t LoadAddress = 0x10000;
constexpr uint32_t DataAddress = 0x30000;
constexpr uint32_t SocVariant = 1;
constexpr double PaulaClock = 3546895.0;
constexpr double YmToneClock = 125000.0; // 2 MHz / 16

// What the chip's three channels play at one tick, as YM tone periods (0: no tone heard).
using Tones = std::array<uint16_t, 3>;

class StRoutine {
  public:
    // Places the tune and starts subtune (from 1) as the "soc" variant; false when the init
    // did not return.
    bool Start(const std::string& file, uint32_t subtune, uint32_t variant = SocVariant) {
        const std::string bytes = hippel_fixture::ReadShared(file);
        H.Load(hippel_replay_routine(), hippel_fixture::Bytes(bytes));
        H.D1 = variant;
        return H.Init(subtune, DataAddress);
    }
    bool Start(const std::vector<uint8_t>& tune, uint32_t subtune = 1, uint32_t variant = SocVariant) {
        H.Load(hippel_replay_routine(), tune);
        H.D1 = variant;
        return H.Init(subtune, DataAddress);
    }
    bool Play() { return H.Play(400); }
    const PaulaChannel& Channel(int n) const { return H.M->PaulaChannels[n]; }
    bool Sounding(int n) const {
        const uint16_t dmacon = H.M->Dmacon;
        return (dmacon & 0x200) != 0 && (dmacon & (1u << n)) != 0 && Channel(n).Volume > 0 &&
               Channel(n).Period > 0;
    }
    // The YM tone period a channel playing the two-sample square stands for (0 otherwise), at
    // any volume.
    uint16_t Tone(int n) const {
        const uint16_t dmacon = H.M->Dmacon;
        if (!(dmacon & 0x200) || !(dmacon & (1u << n)) || Channel(n).Length != 1) return 0;
        return uint16_t(Channel(n).Period * 16.0 / 227.0 + 0.5);
    }
    Tones AllTones() const { return {Tone(0), Tone(1), Tone(2)}; }
    uint16_t Word(uint32_t address) const { return H.Word(address); }

    ReplayHarness H{LoadAddress, DataAddress};
};

// The tone periods of the YM2149's channels whose tone the mixer lets through (0 for the others).
Tones YmTones(const uint8_t* registers);

} // namespace hippel_st
