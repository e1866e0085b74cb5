// The renderer of the TSD plug-in: plays the 8-bit STE DMA sound frames that the tune's replay
// routine programs, at the chip's four sample rates, in mono or stereo, and converts them to
// 44100 Hz stereo. The routine's interrupt runs on Timer A in event-count mode, which counts
// the ends of looping frames: the mixer calls it when the counted number of frames has ended.
//
// Render runs on the audio thread. The develop dialog sets FilterEnabled, FilterCutoff and
// FilterResonance from the interface thread: both sides go through LoadShared/StoreShared.
#pragma once

#include "machine/DmaSoundRegisters.h"
#include "plugins/common/OutputFilter.h"

#include <array>
#include <cstdint>
#include <functional>

class EmuMachine;
struct PluginHostInfo;

class DmaMixer {
  public:
    static constexpr int32_t SampleRate = 44100;
    static constexpr std::array<uint32_t, 4> DmaRates = dma::SampleRate;
    static constexpr uint32_t TimerABudget = 200; // milliseconds of one Timer A call
    static constexpr uint16_t TimerASr = 0x2000;
    static constexpr int32_t EndedTuneLength = 0x7FFFFFFF;

    DmaMixer() = default;
    DmaMixer(const DmaMixer&) = delete;
    DmaMixer& operator=(const DmaMixer&) = delete;

    // The host record and the machine the mixer plays on; without them it renders silence.
    void Attach(PluginHostInfo* host, EmuMachine* machine);

    // Starts a tune: clears the counters, the step fraction and both filters' history.
    void Reset();

    // Copies the host's replay rate, kept within 1..44100 ticks per second.
    void SetTickRate(int32_t rate);

    // Renders byteCount / 4 interleaved stereo frames (left first) into buffer; a null buffer
    // advances the tune without output.
    void Render(int16_t* buffer, uint32_t byteCount);

    // The plug-in's end-of-tune report and its seconds counter.
    std::function<void()> TuneFinished;
    std::function<void(int32_t)> AddElapsedSeconds;

    int32_t TickOfSecond = 0;
    float FilterCutoff = 0.6f;
    float FilterResonance = 0.7f;
    uint32_t TimerAHandler = 0; // 68000 address, taken from the vector once the init has run
    uint8_t TimerAEvents = 0;   // frame ends since the last Timer A call; wraps at 256
    uint16_t FilterEnabled = 1;
    OutputFilter FilterLeft, FilterRight;
    int16_t DmaLeft = 0, DmaRight = 0; // the current samples, each a DMA byte x 128
    int32_t TickCount = 0;
    int32_t TickRate = 50;
    // The fraction of a DMA byte not yet consumed, in 1/44100 of a byte: the rates are whole
    // numbers, so the position never drifts from rate x time.
    uint32_t DmaStepFraction = 0;

  private:
    static constexpr uint32_t RunFrames = 512;
    // The most output frames one DMA byte lasts: 44100 / 6258 rounded up.
    static constexpr uint32_t MaxStay = 8;
    static_assert(MaxStay * DmaRates[0] >= uint32_t(SampleRate));

    void WriteMutes();
    uint32_t PlayFrames(uint32_t run);
    bool FrameEnd();
    void RunTimerA();
    void EndTest();

    PluginHostInfo* Host = nullptr;
    EmuMachine* Machine = nullptr;
    // A run of frames before the gains: the two channels (with room for a byte's values written
    // past the run's end) and the fade.
    int16_t Left[RunFrames + MaxStay] = {};
    int16_t Right[RunFrames + MaxStay] = {};
    float Fade[RunFrames] = {};
};
