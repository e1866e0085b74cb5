// The TSD tune's own replay, from the SNDH file that carries it, on the emulated STE: its init
// starts DMA frames and Timer A as ours does. Its frames hold four byte streams at 25033 Hz,
// one per voice (the fourth silent), which lets each voice be compared with ours alone.
#pragma once

#include "ReplayHarness.h"
#include "TsdRoutine.h"
#include "plugins/sndh/SndhLoader.h"

#include <array>
#include <filesystem>
#include <vector>

extern const unsigned char sndh_dosound_data[];
extern const unsigned sndh_dosound_size;

namespace tsd_test {

constexpr double OriginalVoiceRate = 50066.0 / 2;

class OriginalReplay {
  public:
    OriginalReplay() { H.M->MachineType = 0; }
    bool Start() {
        TuneInfo info{};
        const auto path = std::filesystem::path(TIV_TESTDATA) / "sndh/plain/Tao__TSD_The_Entrance.sndh";
        const auto result =
            sndh::LoadTune(*H.M, info, path.string(), 1, std::span(sndh_dosound_data, sndh_dosound_size));
        Handler = H.M->LoadEmuLong(H.M->MainRam + mfp::TimerAVector);
        return result.Initialised;
    }
    bool Call() {
        PrepareReplayCall(H.M->MainContext, H.M->RamTop, Handler, 0x2500);
        return H.M->RunMain(HandlerBudget);
    }
    // Voice n's samples in the frame the registers give.
    std::vector<int> Voice(int n) const {
        std::vector<int> v;
        const uint32_t start = dma::FrameStart(H.M->DmaRegisters), end = dma::FrameEnd(H.M->DmaRegisters);
        for (uint32_t a = start + uint32_t(n); a < end && a < EmuMachine::RamSize; a += 4)
            v.push_back(int8_t(H.M->MainRam[a ^ 1]));
        return v;
    }

    ReplayHarness H{sndh::TuneLoadAddress, sndh::TuneDataAddress};
    uint32_t Handler = 0;
};

} // namespace tsd_test
