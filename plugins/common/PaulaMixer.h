// The renderer of the Amiga formats: calls the tune's play routine on the emulated machine at
// the tune's tick rate and mixes the samples the routine programmed into the four Paula channels
// into 44100 Hz stereo.
//
// One implementation serves the whole family; a PaulaMixerMember says how a format's mixer
// differs (seven-voice timing, play budget, end test, what happens at the end of a sample).
// Render runs on the audio thread. The develop dialog sets FilterEnabled, FilterCutoff and
// FilterResonance from the interface thread: both sides go through std::atomic_ref.
#pragma once

#include "machine/PaulaRegisters.h"
#include "plugins/common/OutputFilter.h"

#include <cstdint>
#include <functional>

class EmuMachine;
struct PaulaChannel;
struct PluginHostInfo;

struct PaulaMixerMember {
    // What ends a tune: with EndFlagOrTicks the end flag when TuneLength is 0, else the tick
    // count; with TicksOnly the tick count alone (a TuneLength of 0 ends at the second call).
    enum class EndTest { EndFlagOrTicks, TicksOnly };
    // What a channel does at the end of its sample.
    enum class SampleEnd {
        KeepRemainder,     // keep the position's fraction, reload the latches
        RestartUnlessSame, // same region: keep the fraction, reload nothing; else restart at 0
    };

    const char* Name;
    bool SevenVoice;       // reads VoiceModeWord; under seven voices play calls follow channel 3
    uint32_t PlayBudget;   // milliseconds of one play call
    EndTest End;           //
    bool PlayingMustBeOne; // the end test needs Playing == 1 (else any non-zero value)
    SampleEnd AtSampleEnd; //
};

namespace paula_family {
inline constexpr PaulaMixerMember Tfmx{"TFMX", true,
                                       400,    PaulaMixerMember::EndTest::EndFlagOrTicks,
                                       true,   PaulaMixerMember::SampleEnd::KeepRemainder};
inline constexpr PaulaMixerMember Hippel{"Hippel", true,
                                         400,      PaulaMixerMember::EndTest::EndFlagOrTicks,
                                         true,     PaulaMixerMember::SampleEnd::RestartUnlessSame};
inline constexpr PaulaMixerMember FutureComposer{"FC",  false,
                                                 200,   PaulaMixerMember::EndTest::EndFlagOrTicks,
                                                 false, PaulaMixerMember::SampleEnd::KeepRemainder};
inline constexpr PaulaMixerMember DavidWhittaker{"DW",  false,
                                                 200,   PaulaMixerMember::EndTest::TicksOnly,
                                                 false, PaulaMixerMember::SampleEnd::KeepRemainder};
} // namespace paula_family

class PaulaMixer {
  public:
    static constexpr int32_t SampleRate = 44100;
    static constexpr double PaulaClock = paula::PeriodClock;
    static constexpr int32_t SevenVoiceTickFrames = 882;

    explicit PaulaMixer(const PaulaMixerMember& member);
    PaulaMixer(const PaulaMixer&) = delete;
    PaulaMixer& operator=(const PaulaMixer&) = delete;

    const PaulaMixerMember& Member() const { return Family; }

    // The host record and the machine the mixer plays on; without them it renders silence.
    void Attach(PluginHostInfo* host, EmuMachine* machine);

    // Starts a tune: clears the counters, the channel outputs and both filters' history.
    void Reset();

    // Copies the host's replay rate, kept within 1..44100 ticks per second.
    void SetTickRate(int32_t rate);

    // Renders byteCount / 4 interleaved stereo frames (left first) into buffer.
    void Render(int16_t* buffer, uint32_t byteCount);

    // The plug-in's end-of-tune report and its seconds counter.
    std::function<void()> TuneFinished;
    std::function<void(int32_t)> AddElapsedSeconds;

    int32_t TickCount = 0;
    int32_t TickFramePos = 0; // grows by 2 per frame; a four-voice tick is due at 0
    int32_t TickOfSecond = 0;
    int32_t SecondFrames = 0; // seven-voice timing
    int32_t TickFrames = 0;   // seven-voice timing
    int32_t TickRate = 50;
    double Channel3BufferFrames = 0.0;
    int8_t ChannelSample[4] = {};
    uint16_t FilterEnabled = 1;
    float FilterCutoff = 0.5f;
    float FilterResonance = 0.6f;
    OutputFilter FilterLeft, FilterRight;
    // Set when channel 3 reaches the end of its sample, cleared when a tick runs; a tune start
    // leaves it as it is.
    uint8_t Channel3Wrapped = 0;

  private:
    int32_t Rate() const;
    uint8_t VoiceMode() const;
    void RunTick();
    void EndTest();
    void CountTick(int32_t callsLeft);
    void AddSeconds(int32_t seconds);
    void CacheSteps();
    void StepChannels(uint32_t run);
    void EndOfSample(PaulaChannel& channel, unsigned index);
    uint32_t UntilAudioInterrupt(uint32_t run) const;
    void RunAudioInterrupt();
    void ApplyFilters(int16_t* buffer, uint32_t frames);

    const PaulaMixerMember& Family;
    PluginHostInfo* Host = nullptr;
    EmuMachine* Machine = nullptr;
    // Per channel: bytes per frame, and the bytes of the sample being played. Periods and
    // lengths change only in play calls and at the end of a sample.
    double Steps[4] = {};
    double Spans[4] = {};
    // A channel's reload in the current run made an enabled audio interrupt pending: the tune's
    // handler runs before the next frame.
    bool AudioInterruptDue = false;
    // The frames of a run between ticks, before the gains: the left and right pair, the fade.
    static constexpr uint32_t RunFrames = 512;
    int16_t PairA[RunFrames] = {};
    int16_t PairB[RunFrames] = {};
    float Fade[RunFrames] = {};
};
