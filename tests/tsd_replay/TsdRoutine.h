// Our TSD replay routine on the emulated STE, run as the plug-in runs it: the init at the load
// address with A0 = the file, then the Timer A routine (from $134) once per frame end. The
// DMA frame it leaves in the frame registers after each call is what plays next.
#pragma once

#include "ReplayHarness.h"
#include "machine/EmuMachine.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

REPLAY_ROUTINE(tsd_replay)

namespace tsd_test {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t LoadAddress = 0x10000;
constexpr uint32_t DataAddress = 0x40000;
constexpr uint32_t HandlerBudget = 200;
constexpr uint32_t InitBudget = 10000;
constexpr double DmaRate = 12517.0;
constexpr uint32_t Ticks = 4; // song ticks per Timer A call
// Periods count 1/126012 s: (32000000 / 97) steps of 1/65536 of a 256-sample cycle per sample
// at 25033 Hz, the format's own tuning.
constexpr double PeriodClock = 32000000.0 / 97 * 25033 / 65536;

inline Bytes ReadShared(const std::string& name) {
    const auto path = std::filesystem::path(TIV_TESTDATA) / name;
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline Bytes Entrance() {
    return ReadShared("tsd/The_Entrance_slice.tsd");
}

// The frequency of a stretch of 12517 Hz samples, from its first to its last rising zero
// crossing (0 when it has fewer than three cycles).
inline double Frequency(const std::vector<int>& x) {
    double first = -1, last = -1;
    int cycles = -1;
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double at = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (first < 0) first = at;
            last = at;
            ++cycles;
        }
    return cycles > 2 ? cycles * DmaRate / (last - first) : 0;
}

// One DMA frame: the two channels of its sample pairs.
struct Frame {
    std::vector<int> Left, Right;
};

class Routine {
  public:
    Routine() { H.M->MachineType = 0; }

    // Places the file and runs the init; false when it did not return in time.
    bool Start(const Bytes& file, uint32_t subtune = 1) {
        H.Load(tsd_replay_routine(), file);
        H.M->MfpRegisters[mfp::Gpip] = mfp::GpipAtStart;
        if (!H.Init(subtune, DataAddress, ReplayInitEntry, InitBudget)) return false;
        Handler = H.M->LoadEmuLong(H.M->MainRam + mfp::TimerAVector);
        return true;
    }
    // One Timer A call, as the mixer makes it.
    bool Call() {
        PrepareReplayCall(H.M->MainContext, H.M->RamTop, Handler, 0x2000);
        return H.M->RunMain(HandlerBudget);
    }
    void Mute(int voice, bool on) { H.PokeWord(0x202 + 2 * voice, on ? 1 : 0); }
    uint16_t EndFlag() const { return H.Word(EndFlagWord); }
    uint8_t Dma(uint32_t offset) const { return H.M->DmaRegisters[offset]; }
    uint8_t Mfp(unsigned index) const { return H.M->MfpRegisters[index]; }
    uint32_t FrameStart() const { return dma::FrameStart(H.M->DmaRegisters); }
    uint32_t FrameEnd() const { return dma::FrameEnd(H.M->DmaRegisters); }
    // The frame the registers give (stereo pairs).
    Frame CurrentFrame() const {
        Frame f;
        for (uint32_t a = FrameStart(); a + 1 < FrameEnd() && a + 1 < EmuMachine::RamSize; a += 2) {
            f.Left.push_back(int8_t(H.M->MainRam[a ^ 1]));
            f.Right.push_back(int8_t(H.M->MainRam[(a + 1) ^ 1]));
        }
        return f;
    }

    ReplayHarness H{LoadAddress, DataAddress};
    uint32_t Handler = 0;
};

} // namespace tsd_test
