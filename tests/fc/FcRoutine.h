// Our Future Composer replay routine on an emulated machine, for the routine's tests.
#pragma once

#include "ReplayHarness.h"

#include <gtest/gtest.h>

#include <vector>

// Supplies fc_player_routine(), the routine that Start loads.
REPLAY_ROUTINE(fc_player)

class FcRoutineTest : public ::testing::Test {
  protected:
    static constexpr uint32_t LoadAddress = 0x10000;
    // The file is placed at 0x13000, so the routine must fit in the 0x3000 bytes above
    // LoadAddress.
    static constexpr uint32_t DataAddress = 0x13000;

    // Loads the routine and file again on every call, so each case starts from a fresh state.
    bool Start(const std::vector<uint8_t>& file) {
        H.Load(fc_player_routine(), file);
        return H.Init(1, DataAddress);
    }
    const PaulaChannel& Channel(int n) const { return H.M->PaulaChannels[n]; }
    // A voice counts as sounding only when both master DMA bit 0x200 and its own bit are set, its
    // volume is above 0 and its period is at least 113.
    bool Sounding(int n) const {
        const uint16_t dmacon = H.M->Dmacon;
        return (dmacon & 0x200) != 0 && (dmacon & (1u << n)) != 0 && Channel(n).Volume > 0 &&
               Channel(n).Period >= 113;
    }
    ReplayHarness H{LoadAddress, DataAddress};
};
