#include "plugins/common/PaulaMixer.h"

#include "machine/EmuMachine.h"
#include "platform/win/SharedField.h"
#include "plugins/common/MixerOutput.h"
#include "plugins/common/PluginApi.h"
#include "plugins/common/replay/mailbox.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

using mixer_output::FadeRun;
using mixer_output::Finite;

constexpr uint32_t RamMask = EmuMachine::RamSize - 1;
constexpr int32_t EndedTuneLength = 0x7FFFFFFF;
constexpr uint16_t PlaySr = 0x2000;

// The chip's counters are 16 bits wide: a length or period of 0 runs through all 65536.
double Words(uint32_t length) {
    return length == 0 ? 65536.0 : double(length);
}
double Period(uint32_t period) {
    return period == 0 ? 65536.0 : double(period);
}

// Source bytes a channel moves on per output frame.
double Step(uint32_t period) {
    return PaulaMixer::PaulaClock / Period(period) / double(PaulaMixer::SampleRate);
}

} // namespace

PaulaMixer::PaulaMixer(const PaulaMixerMember& member) : Family(member) {}

void PaulaMixer::Attach(PluginHostInfo* host, EmuMachine* machine) {
    Host = host;
    Machine = machine;
}

void PaulaMixer::Reset() {
    TickCount = 0;
    TickFramePos = 0;
    TickOfSecond = 0;
    SecondFrames = 0;
    TickFrames = 0;
    Channel3BufferFrames = 0.0;
    std::fill(std::begin(ChannelSample), std::end(ChannelSample), int8_t(0));
    FilterLeft.Reset();
    FilterRight.Reset();
}

void PaulaMixer::SetTickRate(int32_t rate) {
    // 0 has no tick period, and above one tick per frame the period rounds to 0.
    TickRate = std::clamp(rate, 1, SampleRate);
}

uint8_t PaulaMixer::VoiceMode() const {
    if (!Family.SevenVoice) return 0;
    return LoadShared(Machine->MainRam[VoiceModeWord]);
}

void PaulaMixer::AddSeconds(int32_t seconds) {
    if (AddElapsedSeconds) AddElapsedSeconds(seconds);
}

int32_t PaulaMixer::Rate() const {
    return std::clamp(TickRate, 1, SampleRate);
}

void PaulaMixer::RunTick() {
    Channel3Wrapped = 0;
    int32_t calls = LoadShared(Host->PlayCallsPerTick);
    do {
        CpuContext& context = Machine->MainContext;
        context.Pc = Machine->LoadAddress + ReplayPlayEntry;
        context.A[7] = Machine->RamTop;
        context.Sr = PlaySr;
        Machine->RunMain(Family.PlayBudget);
        EndTest();
        CountTick(calls);
        --calls;
    } while (calls > 0 && LoadShared(Host->Playing) != 0);
}

void PaulaMixer::EndTest() {
    const uint8_t playing = LoadShared(Host->Playing);
    if (Family.PlayingMustBeOne ? playing != 1 : playing == 0) return;
    const int32_t length = LoadShared(Host->TuneLength);
    bool ended;
    if (Family.End == PaulaMixerMember::EndTest::EndFlagOrTicks && length == 0)
        ended = LoadShared(Machine->MainRam[EndFlagWord]) != 0;
    else
        ended = TickCount > length;
    if (!ended) return;
    StoreShared(Host->TuneLength, EndedTuneLength);
    if (TuneFinished) TuneFinished();
}

void PaulaMixer::CountTick(int32_t callsLeft) {
    if (VoiceMode() != 0xFF) {
        ++TickCount;
        if (++TickOfSecond >= Rate()) {
            AddSeconds(1);
            TickOfSecond = 0;
        }
        return;
    }
    const PaulaChannel& channel = Machine->PaulaChannels[3];
    Channel3BufferFrames = 2.0 * Words(channel.CurrentLength) / Step(channel.Period);
    if (callsLeft > 1) {
        // Earlier calls of a tick stand for a whole pass of channel 3 each; the frames count the last.
        const double pass = std::clamp(Channel3BufferFrames, 0.0, double(SampleRate));
        SecondFrames += int32_t(pass);
        TickFrames += int32_t(pass);
    }
    if (TickFrames >= SevenVoiceTickFrames) {
        TickFrames -= SevenVoiceTickFrames;
        ++TickCount;
    }
    if (SecondFrames >= SampleRate) {
        SecondFrames -= SampleRate;
        AddSeconds(1);
    }
}

void PaulaMixer::EndOfSample(PaulaChannel& channel, unsigned index) {
    const double span = 2.0 * Words(channel.CurrentLength);
    const bool same = channel.Latch == channel.Address && channel.Length == channel.CurrentLength;
    if (Family.AtSampleEnd == PaulaMixerMember::SampleEnd::RestartUnlessSame && !same) {
        channel.Position = 0.0;
    } else {
        channel.Position -= span;
    }
    if (!same) {
        channel.Address = channel.Latch;
        channel.CurrentLength = channel.Length;
    }
    if (index == 3) Channel3Wrapped = 1;
    // The reload starts a new block: the channel requests its audio interrupt.
    if (Machine->RaiseInterruptRequests(paula::AudioInterruptBit(index))) AudioInterruptDue = true;
    // A step longer than the sample (a short loop at a low period) passes the end several
    // times in one frame; every further pass plays the reloaded region.
    const double loop = 2.0 * Words(channel.CurrentLength);
    if (channel.Position >= loop) channel.Position = std::fmod(channel.Position, loop);
}

// Frames until a channel whose audio interrupt is enabled reloads: the run ends with the frame
// in which it does, so that the tune's handler answers before the next frame.
uint32_t PaulaMixer::UntilAudioInterrupt(uint32_t run) const {
    const uint16_t intena = LoadShared(Machine->Intena);
    if (!(intena & paula::InterruptMaster) || !(intena & paula::AudioInterruptMask)) return run;
    const uint16_t dmacon = LoadShared(Machine->Dmacon);
    for (unsigned j = 0; j < 4; ++j) {
        if (!(dmacon & (1u << j)) || !(intena & paula::AudioInterruptBit(j))) continue;
        const double left = (Spans[j] - Machine->PaulaChannels[j].Position) / Steps[j];
        if (left < double(run)) run = left > 1.0 ? uint32_t(std::ceil(left)) : 1;
    }
    return run;
}

void PaulaMixer::RunAudioInterrupt() {
    AudioInterruptDue = false;
    Machine->RunInterrupt(paula::AudioInterruptLevel, Family.PlayBudget);
    CacheSteps();
}

void PaulaMixer::CacheSteps() {
    for (unsigned j = 0; j < 4; ++j) {
        const PaulaChannel& channel = Machine->PaulaChannels[j];
        Steps[j] = Step(channel.Period);
        Spans[j] = 2.0 * Words(channel.CurrentLength);
    }
}

namespace {

// A sounding channel while a run of frames is stepped.
struct Voice {
    double Position, Step, Span;
    uint32_t Address;
    int32_t GainA, GainB; // the volume on the channel's side of the pair, 0 on the other
    int8_t Sample;
    unsigned Index;
};

// The channel of the i-th voice when the sounding channels are those of mask.
constexpr unsigned ChannelOf(unsigned mask, unsigned i) {
    for (unsigned j = 0; j < 4; ++j)
        if (mask & (1u << j)) {
            if (i == 0) return j;
            --i;
        }
    return 0;
}

// Steps the voices of the channels in Mask side by side, so that their position chains overlap,
// for up to run frames; with StopWhenEnded the run ends after the frame in which atEnd set
// runEnds. Channels 0 and 3 add into pair A, 1 and 2 into pair B; the pair sums are taken modulo
// 2^16, as the chip's channel pairs add. atEnd(voice) gives a voice that has reached the end of
// its sample its new position, address and span. Returns the frames stepped.
// True when a voice can read its bytes at its sample's start + (index ^ 1) without the wrap:
// the sample starts at an even address and every index it reads stays inside RAM.
bool InsideRam(uint32_t address, double position, double span) {
    return (address & 1) == 0 && double(address) + std::max(position, span) + 2.0 <= double(RamMask + 1);
}

// With Inside every voice is InsideRam; the run ends early after a frame in which a voice's
// reload leaves it outside.
template <unsigned Mask, bool StopWhenEnded, bool Inside, typename AtEnd>
uint32_t StepVoices(Voice* voices, const uint8_t* ram, int16_t* pairA, int16_t* pairB, uint32_t run,
                    AtEnd atEnd, const bool& runEnds) {
    constexpr unsigned N = std::popcount(Mask);
    // Each voice's state in variables of its own, so that it can stay in registers.
    double position[N], stepBy[N], span[N];
    uint32_t address[N];
    int32_t gain[N];
    int8_t sample[N];
    bool reloaded[N] = {};
    const uint8_t* start[N]; // the sample's first byte, with Inside
    for (unsigned i = 0; i < N; ++i) {
        position[i] = voices[i].Position, stepBy[i] = voices[i].Step, span[i] = voices[i].Span;
        address[i] = voices[i].Address;
        start[i] = ram + (Inside ? address[i] : 0);
        gain[i] = voices[i].GainA + voices[i].GainB; // one of them is 0
        sample[i] = voices[i].Sample;
    }
    const auto step = [&]<unsigned I>(std::integral_constant<unsigned, I>, int32_t& a, int32_t& b,
                                      bool& ended) {
        // The address counter wraps inside RAM, as it does inside chip memory.
        if constexpr (Inside)
            sample[I] = int8_t(start[I][uint32_t(position[I]) ^ 1]);
        else
            sample[I] = int8_t(ram[((address[I] + uint32_t(position[I])) & RamMask) ^ 1]);
        constexpr unsigned channel = ChannelOf(Mask, I);
        if constexpr (channel == 0 || channel == 3)
            a += sample[I] * gain[I];
        else
            b += sample[I] * gain[I];
        position[I] += stepBy[I];
        if (position[I] >= span[I]) [[unlikely]] {
            // After a voice's first end in the call its region plays again and its interrupt
            // request is raised already: a further end only moves the position back.
            if (reloaded[I]) {
                position[I] -= span[I];
                if (position[I] >= span[I]) ended = true;
            } else {
                ended = true;
            }
        }
    };
    uint32_t k = 0;
    while (k < run) {
        // Frames up to the first in which a voice reaches the end of its sample; no call in
        // this loop, so that the voices stay in registers.
        bool ended = false;
        do {
            int32_t a = 0, b = 0;
            [&]<unsigned... I>(std::integer_sequence<unsigned, I...>) {
                (step(std::integral_constant<unsigned, I>(), a, b, ended), ...);
            }
            (std::make_integer_sequence<unsigned, N>());
            pairA[k] = int16_t(a);
            pairB[k] = int16_t(b);
            ++k;
        } while (!ended && k < run);
        if (!ended) break;
        bool outside = false;
        for (unsigned i = 0; i < N; ++i) {
            if (!(position[i] >= span[i])) continue;
            if (reloaded[i]) {
                position[i] = std::fmod(position[i], span[i]);
                continue;
            }
            reloaded[i] = true;
            Voice x = voices[i];
            x.Position = position[i];
            x = atEnd(x);
            position[i] = x.Position, address[i] = x.Address, span[i] = x.Span;
            if (Inside) {
                start[i] = ram + address[i];
                outside |= !InsideRam(address[i], position[i], span[i]);
            }
        }
        if ((StopWhenEnded && runEnds) || outside) break;
    }
    for (unsigned i = 0; i < N; ++i) {
        voices[i].Position = position[i], voices[i].Span = span[i];
        voices[i].Address = address[i];
        voices[i].Sample = sample[i];
    }
    return k;
}

// Steps the voices of the channels in mask (not 0) with the stop chosen at compile time.
template <typename AtEnd>
uint32_t StepVoicesUntil(unsigned mask, bool stop, bool inside, Voice* voices, const uint8_t* ram,
                         int16_t* pairA, int16_t* pairB, uint32_t run, AtEnd atEnd, const bool& runEnds) {
    uint32_t stepped = 0;
    const auto with = [&]<unsigned M>(std::integral_constant<unsigned, M>) {
        if (stop)
            stepped = inside ? StepVoices<M, true, true>(voices, ram, pairA, pairB, run, atEnd, runEnds)
                             : StepVoices<M, true, false>(voices, ram, pairA, pairB, run, atEnd, runEnds);
        else
            stepped = inside ? StepVoices<M, false, true>(voices, ram, pairA, pairB, run, atEnd, runEnds)
                             : StepVoices<M, false, false>(voices, ram, pairA, pairB, run, atEnd, runEnds);
    };
    [&]<unsigned... M>(std::integer_sequence<unsigned, M...>) {
        (void)((mask == M + 1 ? (with(std::integral_constant<unsigned, M + 1>()), true) : false) || ...);
    }
    (std::make_integer_sequence<unsigned, 15>());
    return stepped;
}

// Advances a frame counter that restarts at 0 once it reaches limit over frames frames, as
// counting them one at a time does: true when it reached the limit (at most once, since frames
// is less than limit).
bool CountFrames(int32_t& counter, int32_t limit, uint32_t frames) {
    const int64_t untilLimit = std::max<int64_t>(1, int64_t(limit) - counter);
    if (int64_t(frames) < untilLimit) {
        counter += int32_t(frames);
        return false;
    }
    counter = int32_t(int64_t(frames) - untilLimit);
    return true;
}

} // namespace

uint32_t PaulaMixer::StepChannels(uint32_t run, bool sevenVoice) {
    const uint16_t dmacon = LoadShared(Machine->Dmacon);
    Voice voices[4];
    unsigned count = 0;
    for (unsigned j = 0; j < 4; ++j) {
        ChannelSample[j] = 0;
        if (!(dmacon & (1u << j))) continue;
        PaulaChannel& channel = Machine->PaulaChannels[j];
        const int32_t volume = LoadShared(Host->ChannelMute[j]) ? 0 : channel.Volume;
        const bool pairA = j == 0 || j == 3;
        if (!(channel.Position >= 0.0)) channel.Position = 0.0;
        voices[count++] = {channel.Position,   Steps[j],           Spans[j], channel.Address,
                           pairA ? volume : 0, pairA ? 0 : volume, 0,        j};
    }
    // Under seven-voice timing the run ends with the frame in which channel 3 ends its sample, or
    // in which an end requests an audio interrupt: the tick or the interrupt comes before the
    // next frame.
    bool runEnds = false;
    const auto atEnd = [this, &runEnds](Voice v) {
        PaulaChannel& channel = Machine->PaulaChannels[v.Index];
        channel.Position = v.Position;
        EndOfSample(channel, v.Index);
        if (v.Index == 3 || AudioInterruptDue) runEnds = true;
        v.Position = channel.Position;
        v.Address = channel.Address;
        v.Span = Spans[v.Index] = 2.0 * Words(channel.CurrentLength);
        return v;
    };
    const uint8_t* ram = Machine->MainRam;
    if (count == 0) {
        std::fill(PairA, PairA + run, int16_t(0));
        std::fill(PairB, PairB + run, int16_t(0));
    } else {
        bool inside = true;
        for (unsigned i = 0; i < count; ++i)
            inside = inside && InsideRam(voices[i].Address, voices[i].Position, voices[i].Span);
        run =
            StepVoicesUntil(dmacon & 0xF, sevenVoice, inside, voices, ram, PairA, PairB, run, atEnd, runEnds);
    }
    for (unsigned i = 0; i < count; ++i) {
        Machine->PaulaChannels[voices[i].Index].Position = voices[i].Position;
        ChannelSample[voices[i].Index] = voices[i].Sample;
    }
    return run;
}

void PaulaMixer::Render(int16_t* buffer, uint32_t byteCount) {
    const uint32_t frames = byteCount / 4;
    if (Host == nullptr || Machine == nullptr) {
        if (buffer != nullptr) std::memset(buffer, 0, size_t(frames) * 4);
        return;
    }
    const int32_t tickPeriod = (2 * SampleRate / Rate()) & ~1;
    // The host changes these between buffers; one buffer may use a stale value.
    const float fadeIn = Finite(LoadShared(Host->FadeInStep));
    float fadeOut = Finite(LoadShared(Host->FadeOutStep));
    const float m = Finite(LoadShared(Host->StereoMix));
    const float gain = Finite(LoadShared(Host->MasterVolume));
    float fade = Finite(LoadShared(Host->FadeLevel));
    CacheSteps();
    for (uint32_t done = 0; done < frames;) {
        const uint8_t before = VoiceMode();
        if ((before == 0 && TickFramePos == 0) || (before == 0xFF && Channel3Wrapped)) {
            RunTick();
            CacheSteps();
        }
        const uint8_t mode = VoiceMode();
        const bool sevenVoice = Family.SevenVoice && mode == 0xFF;
        // A run of frames without a tick: up to the next four-voice tick, or under seven-voice
        // timing up to the frame in which channel 3 ends its sample (the next tick comes with the
        // frame after it).
        uint32_t run = std::min<uint32_t>(frames - done, RunFrames);
        if (mode == 0) run = std::min<uint32_t>(run, uint32_t(std::max(1, (tickPeriod - TickFramePos) / 2)));
        run = UntilAudioInterrupt(run);
        run = StepChannels(run, sevenVoice);

        if (sevenVoice) {
            if (CountFrames(SecondFrames, SampleRate, run)) AddSeconds(1);
            if (CountFrames(TickFrames, SevenVoiceTickFrames, run)) ++TickCount;
        }
        // The host sets the fade-out step before it clears Playing: a run that sees Playing
        // cleared takes the step again, so a tune's end fades and a cut cuts whenever in the
        // buffer the host's change lands.
        const bool playing = LoadShared(Host->Playing) == 1;
        if (!playing) fadeOut = Finite(LoadShared(Host->FadeOutStep));
        fade = FadeRun(fade, playing, fadeIn, fadeOut, Fade, run);
        TickFramePos += 2 * int32_t(run);
        if (TickFramePos >= tickPeriod) TickFramePos %= tickPeriod;
        StoreShared(Host->FadeLevel, fade);

        if (buffer != nullptr) mixer_output::MixRun(PairA, PairB, Fade, run, m, gain, buffer + 2 * done);
        done += run;
        if (AudioInterruptDue) RunAudioInterrupt();
    }
    if (buffer != nullptr && LoadShared(FilterEnabled) != 0) ApplyFilters(buffer, frames);
}

void PaulaMixer::ApplyFilters(int16_t* buffer, uint32_t frames) {
    mixer_output::FilterBuffer(FilterLeft, FilterRight, LoadShared(FilterCutoff), LoadShared(FilterResonance),
                               buffer, frames);
}
