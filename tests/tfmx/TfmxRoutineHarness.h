// Our TFMX replay routine on an emulated machine, for the routine's tests: song file at
// 0x1B000, sample file behind it, init and play through the entry table.
#pragma once

#include "ReplayHarness.h"
#include "TfmxFixtures.h"

#include <gtest/gtest.h>

REPLAY_ROUTINE(tfmx_replay)

class TfmxRoutineTest : public ::testing::Test {
  protected:
    bool Start(const tfmx_fixture::Bytes& mdat, const tfmx_fixture::Bytes& smpl, uint32_t d0 = 1) {
        H.A1 = TfmxSampleAddress(uint32_t(mdat.size()));
        H.Load(tfmx_replay_routine(), tfmx_fixture::Placed(mdat, smpl));
        return H.Init(d0, TfmxDataAddress);
    }
    bool StartShared(const std::string& name, uint32_t d0 = 1) {
        return Start(tfmx_fixture::SharedFile("mdat." + name), tfmx_fixture::SharedFile("smpl." + name), d0);
    }
    const PaulaChannel& Channel(int n) const { return H.M->PaulaChannels[n]; }
    bool Sounding(int n) const {
        const uint16_t dmacon = H.M->Dmacon;
        return (dmacon & 0x200) != 0 && (dmacon & (1u << n)) != 0 && Channel(n).Volume > 0 &&
               Channel(n).Period >= 100;
    }
    // Sounding with sample data that is not all zero.
    bool Audible(int n) const {
        if (!Sounding(n)) return false;
        const PaulaChannel& c = Channel(n);
        for (uint32_t i = 0; i < 2 * c.CurrentLength && c.Address + i < EmuMachine::RamSize; ++i)
            if (H.M->MainRam[(c.Address + i) ^ 1] != 0) return true;
        return false;
    }
    bool Ended() const { return H.Word(EndFlagWord) == 0xFFFF; }
    // Play calls until the end flag, at most limit; limit + 1 when it did not come.
    int CallsToEnd(int limit) {
        for (int call = 1; call <= limit; ++call) {
            if (!H.Play()) return -1;
            if (Ended()) return call;
        }
        return limit + 1;
    }
    ReplayHarness H{TfmxLoadAddress, TfmxDataAddress};
};
