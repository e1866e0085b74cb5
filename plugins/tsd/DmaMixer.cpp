#include "plugins/tsd/DmaMixer.h"

#include "machine/EmuMachine.h"
#include "platform/win/SharedField.h"
#include "plugins/common/MixerOutput.h"
#include "plugins/common/PluginApi.h"
#include "plugins/common/replay/mailbox.h"

#include <algorithm>
#include <cstring>

using mixer_output::Finite;

namespace {

constexpr int16_t ByteScale = 128;
constexpr uint32_t MuteWords[3] = {VoiceModeWord, MailboxWord3, MailboxWord4};

} // namespace

void DmaMixer::Attach(PluginHostInfo* host, EmuMachine* machine) {
    Host = host;
    Machine = machine;
}

void DmaMixer::Reset() {
    TickOfSecond = 0;
    TimerAEvents = 0;
    TickCount = 0;
    DmaStepFraction = 0;
    DmaLeft = DmaRight = 0;
    FilterLeft.Reset();
    FilterRight.Reset();
}

void DmaMixer::SetTickRate(int32_t rate) {
    TickRate = std::clamp(rate, 1, SampleRate);
}

// The routine reads the host's mutes from the low bytes of three mailbox words and silences
// its own voices.
void DmaMixer::WriteMutes() {
    for (unsigned voice = 0; voice < 3; ++voice)
        StoreShared(Machine->MainRam[MuteWords[voice]], LoadShared(Host->ChannelMute[voice]));
}

// Plays up to run frames into Left and Right. A run ends early after a frame whose end called
// the Timer A routine, so that the fade sees what the call did to Playing. Returns the frames
// played. The registers change only in routine calls, which happen at frame ends: between two
// ends the frame, the mode and the rate stay as they are.
uint32_t DmaMixer::PlayFrames(uint32_t run) {
    EmuMachine& m = *Machine;
    uint32_t k = 0;
    while (k < run) {
        // A stopped sound, or one never started, is silence and does not move on.
        if (!(LoadShared(m.DmaRegisters[dma::Control]) & dma::Play) || m.DmaFrameStart == nullptr) {
            DmaLeft = DmaRight = 0;
            std::fill(Left + k, Left + run, int16_t(0));
            std::fill(Right + k, Right + run, int16_t(0));
            return run;
        }
        const uint8_t mode = LoadShared(m.DmaRegisters[dma::Mode]);
        const bool mono = mode & dma::Mono;
        const uint32_t rate = DmaRates[mode & dma::RateMask];
        const uint32_t advance = mono ? 1 : 2;
        // Only bytes inside the frame are read; the machine keeps frames inside MainRam.
        const uint32_t length = m.DmaFrameBytes();
        const uint32_t origin = uint32_t(m.DmaFrameStart - m.MainRam);
        const uint8_t* ram = m.MainRam;
        const auto sample = [&](uint32_t offset) {
            return offset < length ? int16_t(int8_t(ram[(origin + offset) ^ 1]) * ByteScale) : int16_t(0);
        };
        uint32_t position = m.DmaPosition, fraction = DmaStepFraction;
        // The frames until the frame ends, counting the one whose step reaches its length; a
        // frame already at its end (an empty one) ends after one.
        uint64_t untilEnd = 1;
        if (position < length) {
            const uint64_t steps = (length - position + advance - 1) / advance;
            untilEnd = (steps * SampleRate - fraction + rate - 1) / rate;
        }
        const uint32_t count = uint32_t(std::min<uint64_t>(untilEnd, run - k));
        // Frames that play one byte (pair): below 44100 Hz at most MaxStay, worked out with a
        // multiply by the rate's reciprocal, which is exact for these numbers.
        const uint64_t reciprocal = (uint64_t(1) << 32) / rate + 1;
        int16_t left = DmaLeft, right = DmaRight;
        for (const uint32_t last = k + count; k < last;) {
            left = sample(position);
            right = mono ? left : sample(position + 1);
            const uint32_t stay = rate >= uint32_t(SampleRate)
                                      ? 1
                                      : uint32_t((SampleRate - fraction + rate - 1) * reciprocal >> 32);
            // Always MaxStay values: the next byte or the next run overwrites the extra ones.
            std::fill_n(Left + k, MaxStay, left);
            std::fill_n(Right + k, MaxStay, right);
            const uint32_t played = std::min(stay, last - k);
            k += played;
            fraction += played * rate;
            while (fraction >= uint32_t(SampleRate)) {
                fraction -= SampleRate;
                position += advance;
            }
        }
        DmaLeft = left, DmaRight = right;
        const bool ended = count == untilEnd;
        m.DmaPosition = position;
        DmaStepFraction = fraction;
        if (ended && FrameEnd()) return k;
    }
    return run;
}

// The end of the frame being played: a looping frame counts a Timer A event and starts again
// from the frame registers as they are now; any other frame stops the sound. True when the
// Timer A routine ran.
bool DmaMixer::FrameEnd() {
    EmuMachine& m = *Machine;
    if (!(LoadShared(m.DmaRegisters[dma::Control]) & dma::Loop)) {
        StoreShared(m.DmaRegisters[dma::Control], uint8_t(0));
        m.DmaPosition = 0;
        return false;
    }
    bool called = false;
    const uint8_t* r = m.MfpRegisters;
    const uint8_t enabled = LoadShared(r[mfp::Iera]) & LoadShared(r[mfp::Imra]);
    if ((enabled & mfp::TimerABit) && (LoadShared(r[mfp::Tacr]) & mfp::TacrEventMode)) {
        ++TimerAEvents;
        if (TimerAEvents == LoadShared(r[mfp::Tadr])) {
            RunTimerA();
            called = true;
        }
    }
    m.StartDmaFrame();
    return called;
}

void DmaMixer::RunTimerA() {
    int32_t calls = LoadShared(Host->PlayCallsPerTick);
    do {
        TimerAEvents = 0;
        CpuContext& context = Machine->MainContext;
        context.Pc = TimerAHandler;
        context.A[7] = Machine->RamTop;
        context.Sr = TimerASr;
        Machine->RunMain(TimerABudget);
        if (++TickOfSecond >= TickRate) {
            if (AddElapsedSeconds) AddElapsedSeconds(1);
            TickOfSecond = 0;
        }
        ++TickCount;
    } while (--calls > 0 && LoadShared(Host->Playing) != 0);
}

// Once per buffer: the routine's end flag when the host gives no length, else the tick count.
void DmaMixer::EndTest() {
    if (LoadShared(Host->Playing) == 0) return;
    const int32_t length = LoadShared(Host->TuneLength);
    const bool ended = length == 0 ? LoadShared(Machine->MainRam[EndFlagWord]) != 0 : TickCount >= length;
    if (!ended) return;
    StoreShared(Host->TuneLength, EndedTuneLength);
    if (TuneFinished) TuneFinished();
}

void DmaMixer::Render(int16_t* buffer, uint32_t byteCount) {
    const uint32_t frames = byteCount / 4;
    if (Host == nullptr || Machine == nullptr) {
        if (buffer != nullptr) std::memset(buffer, 0, size_t(frames) * 4);
        return;
    }
    WriteMutes();
    // The host changes these between buffers; one buffer may use a stale value.
    const float fadeIn = Finite(LoadShared(Host->FadeInStep));
    float fadeOut = Finite(LoadShared(Host->FadeOutStep));
    const float mix = Finite(LoadShared(Host->StereoMix));
    const float gain = Finite(LoadShared(Host->MasterVolume));
    float fade = Finite(LoadShared(Host->FadeLevel));
    for (uint32_t done = 0; done < frames;) {
        const uint32_t run = PlayFrames(std::min(frames - done, RunFrames));
        // As in the Paula mixer: a run that sees Playing cleared takes the step set before it.
        const bool playing = LoadShared(Host->Playing) == 1;
        if (!playing) fadeOut = Finite(LoadShared(Host->FadeOutStep));
        fade = mixer_output::FadeRun(fade, playing, fadeIn, fadeOut, Fade, run);
        StoreShared(Host->FadeLevel, fade);
        if (buffer != nullptr) mixer_output::MixRun(Left, Right, Fade, run, mix, gain, buffer + 2 * done);
        done += run;
    }
    if (buffer != nullptr && LoadShared(FilterEnabled) != 0)
        mixer_output::FilterBuffer(FilterLeft, FilterRight, LoadShared(FilterCutoff),
                                   LoadShared(FilterResonance), buffer, frames);
    EndTest();
}
