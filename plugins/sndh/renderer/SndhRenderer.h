// Turns a running SNDH tune into 44100 Hz stereo sound.
//
// Every output frame the renderer calls the tune's play routine on the emulated machine at the
// tune's replay rate, runs the interrupt routines of the four MFP timers at their programmed
// frequencies, synthesises the YM2149 from the registers the 68000 code wrote, plays the STE DMA
// sound frame (with its frame-end interrupts), applies the host's fade, volume and channel
// mutes, removes the DC offset and passes both channels through a resonant low-pass.
//
// The chip registers live in the machine; this object keeps only the synthesis state. Render,
// RefreshTimers and every routine call run on the audio thread. The develop window reads Vector,
// TimerFrequency and CpuCycles, and the configuration dialog sets FilterOn, InterpolationOn,
// Cutoff and Resonance, from the interface thread without a lock, by the rules of
// platform/win/SharedField.h.
#pragma once

#include "SndhFilter.h"

#include <array>
#include <cstdint>
#include <functional>

class EmuMachine;
struct PluginHostInfo;

namespace sndh {

class SndhRenderer {
  public:
    // Indices into Vector: the MFP exception vectors in the order of their addresses.
    enum VectorIndex { VectorTimerD, VectorTimerC, VectorTimerB, VectorTimerA, VectorInput7 };
    // Indices into TimerFrequency and TimerPhase.
    enum TimerIndex { TimerA, TimerB, TimerC, TimerD };

    static constexpr int32_t SampleRateHz = 44100;
    static constexpr uint32_t MaxBufferBytes = 176400; // one second
    static constexpr uint32_t PlayOffset = 8;          // the play routine's entry after LoadAddress

    SndhRenderer();
    SndhRenderer(const SndhRenderer&) = delete;
    SndhRenderer& operator=(const SndhRenderer&) = delete;

    // The host record and the machine the renderer plays on; without them it renders silence.
    void Attach(PluginHostInfo* host, EmuMachine* machine);

    // Starts a tune: clears the synthesis state and both filters' history.
    void Reset();

    // Reads the MFP vectors and works out each timer's frequency from the MFP registers.
    void RefreshTimers();

    // Renders byteCount / 4 interleaved stereo frames into buffer. A count above one second is
    // cut to one second; a count below one frame renders nothing.
    void Render(int16_t* buffer, uint32_t byteCount);

    // The plug-in's end-of-tune report and its seconds counter.
    std::function<void()> TuneFinished;
    std::function<void(int32_t)> AddElapsedSeconds;

    int32_t TickCount = 0;   // play-routine calls since the last reset
    int32_t ReplayRate = 50; // replay ticks per second, copied from the host at tune start
    int32_t CpuFrameCounter = 0;
    uint32_t CpuCycles = 0; // emulated cycles used during the last 0.1 s
    int32_t FullScale = 8191;
    int32_t Level[2] = {0, 8191}; // the square wave's low and high half
    int32_t NoiseValue = 0;
    int32_t DcSum = 4095;
    int32_t DcPrev = 0;
    // The generators count in fixed point with 32 fractional bits.
    uint64_t TonePhase[3] = {};    // 0 <= phase < 2 per channel: low half, then high half
    int16_t TonePeriod[3] = {};    // taken at the last replay tick
    uint64_t NoisePhase = 0;       // 0 <= phase < 1
    uint64_t EnvelopePosition = 0; // 0 <= position < 64
    int32_t EnvelopePeriod = 1;
    uint32_t Vector[5] = {};       // interrupt routines, see VectorIndex
    double TimerFrequency[4] = {}; // Hz, 0 = not running; see TimerIndex
    double TimerPhase[4] = {};
    uint8_t EventCounter = 0; // Timer A event count (DMA frame ends)
    // 1/44100 of a tick until the next replay tick, which is due at 0 or below: each frame takes
    // the rate off, each tick adds 44100, so ticks fall on frames yet come exactly at the rate.
    int32_t TickCountdown = 0;
    int32_t TicksInSecond = 0;
    uint16_t FilterOn = 1;
    uint16_t InterpolationOn = 1;
    uint32_t DmaPhase = 0; // 1/44100 of a sample: the sample rates step it exactly
    SndhFilter FilterLeft, FilterRight;
    float Resonance = 0.72f;
    float Cutoff = 0.6f;
    // The DMA sound of the buffer being rendered, interleaved left/right.
    int16_t DmaScratch[2 * SampleRateHz] = {};

  private:
    static constexpr uint32_t MaxRun = 1024; // frames synthesised in one go
    struct BufferState;

    // The stages of a buffer, in the order Render runs them.
    BufferState StartBuffer() const;
    uint32_t RenderRun(int16_t* out, int16_t* dmaOut, uint32_t limit, BufferState& state);
    void FinishBuffer(int16_t* buffer, uint32_t frames, const BufferState& state, bool filterOn, float cutoff,
                      float resonance);

    // Routine calls and timers.
    void CallRoutine(uint32_t address, uint16_t sr, uint32_t milliseconds);
    void ReplayTick();
    void AdvanceTimers(uint32_t quiet, uint32_t frames);
    void RunTimers();
    // With ahead 1: the quiet frames after the frame now starting, 0 when something other than a
    // timer falls at its end (a replay tick, a processor-load sample, a DMA frame end).
    uint32_t QuietFrames(uint32_t limit, int32_t rate, uint32_t ahead = 0) const;
    void CountFrames(uint32_t frames, int32_t rate);

    // Synthesis of the sound chip and the DMA sound.
    void PrepareYm(const uint8_t* mute);
    void FixedLevels();
    void YmRun(uint32_t count, int32_t* sums);
    template <class Emit>
    bool PlayDma(uint32_t count, bool muted, Emit emit);
    template <class Emit>
    void DmaRun(uint32_t count, bool muted, Emit emit);
    uint32_t DmaFrameLength() const;
    void DmaFrameEnd();

    // Fade and master volume over a run.
    void SynthesiseAtFullLevel(int16_t* out, int16_t* dmaOut, uint32_t frames, BufferState& state);
    void GainWhileFading(int16_t* out, int16_t* dmaOut, uint32_t frames, uint32_t sounding, bool playing,
                         bool dma, BufferState& state);
    void DmaHeard(int16_t* dmaOut, BufferState& state);

    PluginHostInfo* Host = nullptr;
    EmuMachine* Machine = nullptr;
    uint32_t NoiseSeed = 1;
    // Per-tick step sizes of the tone and envelope generators.
    uint64_t ToneStep[3] = {};
    uint64_t EnvelopeStep = 0;
    double TimerStep[4] = {};            // phase step per frame of each timer
    double TimerFramesPerPeriod[4] = {}; // its inverse
    unsigned ActiveTimers = 0;           // bit t: timer t runs
    // The MFP registers the timers were last worked out from, with what came of them.
    std::array<uint8_t, 11> TimerSettings = {};
    bool TimerSettingsKnown = false;
    double Frequency[4] = {};    // TimerFrequency as worked out
    unsigned ClearedVectors = 0; // bit k: Vector[k] reads 0 (its timer is off)

    // The sound chip's registers as they stand since the last routine call.
    struct YmChannel {
        uint8_t Mode = 0x09;   // mixer bits: bit 0 tone off, bit 3 noise off
        bool Envelope = false; // volume from the envelope
        bool Silent = true;    // muted, or fixed volume 0
        bool Edges = false;    // tone only, with edge smoothing
        double Scale = 0;      // fixed volume level
        int32_t Fixed[2] = {}; // output for the low and high half: fixed volume, no noise
    };
    YmChannel Channels[3];
    uint8_t Shape = 0;
    uint64_t NoiseStepNow = 0;
    // Everything the channels above come from, as it stood when they were last worked out.
    struct YmSettings {
        std::array<uint8_t, 16> Registers = {};
        std::array<uint8_t, 3> Mute = {};
        std::array<int16_t, 3> TonePeriod = {};
        bool Smooth = false;
        std::array<int32_t, 2> Level = {};
        int32_t FullScale = 0;
        bool operator==(const YmSettings&) const = default;
    };
    YmSettings PreparedYm;
    bool YmSettingsKnown = false;
    bool YmChanged = true;
    bool Smooth = true; // InterpolationOn as taken at the start of the buffer
};

} // namespace sndh
