#include "plugins/common/PaulaMixer.h"

#include "machine/EmuMachine.h"
#include "platform/win/SharedField.h"
#include "plugins/common/PluginApi.h"
#include "plugins/common/replay/mailbox.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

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

int16_t ToSample(float value) {
    // Within the documented gains the sum always fits; beyond them it saturates.
    if (!(value > -32768.0f)) return std::isnan(value) ? 0 : -32768;
    if (value >= 32767.0f) return 32767;
    return int16_t(value);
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
    // A step longer than the sample (a short loop at a low period) passes the end several
    // times in one frame; every further pass plays the reloaded region.
    const double loop = 2.0 * Words(channel.CurrentLength);
    if (channel.Position >= loop) channel.Position = std::fmod(channel.Position, loop);
}

void PaulaMixer::StepChannels() {
    const uint16_t dmacon = LoadShared(Machine->Dmacon);
    for (unsigned j = 0; j < 4; ++j) {
        if (!(dmacon & (1u << j))) {
            ChannelSample[j] = 0;
            continue;
        }
        PaulaChannel& channel = Machine->PaulaChannels[j];
        if (!(channel.Position >= 0.0)) channel.Position = 0.0;
        const uint32_t i = uint32_t(channel.Position);
        // The address counter wraps inside RAM, as it does inside chip memory.
        ChannelSample[j] = int8_t(Machine->MainRam[((channel.Address + i) & RamMask) ^ 1]);
        channel.Position += Step(channel.Period);
        if (channel.Position >= 2.0 * Words(channel.CurrentLength)) EndOfSample(channel, j);
    }
}

void PaulaMixer::Render(int16_t* buffer, uint32_t byteCount) {
    const uint32_t frames = byteCount / 4;
    if (Host == nullptr || Machine == nullptr) {
        if (buffer != nullptr) std::memset(buffer, 0, size_t(frames) * 4);
        return;
    }
    const int32_t tickPeriod = (2 * SampleRate / Rate()) & ~1;
    float fade = LoadShared(Host->FadeLevel);
    for (uint32_t f = 0; f < frames; ++f) {
        const uint8_t mode = VoiceMode();
        if ((mode == 0 && TickFramePos == 0) || (mode == 0xFF && Channel3Wrapped)) RunTick();

        if (VoiceMode() == 0xFF) {
            if (++SecondFrames >= SampleRate) {
                AddSeconds(1);
                SecondFrames = 0;
            }
            if (++TickFrames >= SevenVoiceTickFrames) {
                ++TickCount;
                TickFrames = 0;
            }
        }

        StepChannels();

        if (LoadShared(Host->Playing) == 1) {
            fade += LoadShared(Host->FadeInStep);
            if (fade > 1.0f) fade = 1.0f;
        } else {
            fade -= LoadShared(Host->FadeOutStep);
            if (!(fade > 0.0f)) fade = 0.0f;
        }
        StoreShared(Host->FadeLevel, fade);

        const PaulaChannel* channels = Machine->PaulaChannels;
        int32_t voice[4];
        for (unsigned j = 0; j < 4; ++j)
            voice[j] = LoadShared(Host->ChannelMute[j]) ? 0 : ChannelSample[j] * channels[j].Volume;
        const auto a = int16_t(voice[0] + voice[3]);
        const auto b = int16_t(voice[1] + voice[2]);
        const float m = LoadShared(Host->StereoMix);
        const float gain = LoadShared(Host->MasterVolume);
        if (buffer != nullptr) {
            buffer[2 * f] = ToSample(((1.0f - m) * a + m * b) * gain * fade);
            buffer[2 * f + 1] = ToSample(((1.0f - m) * b + m * a) * gain * fade);
        }

        TickFramePos += 2;
        if (TickFramePos >= tickPeriod) TickFramePos = 0;
    }
    if (buffer != nullptr && LoadShared(FilterEnabled) != 0) ApplyFilters(buffer, frames);
}

void PaulaMixer::ApplyFilters(int16_t* buffer, uint32_t frames) {
    const float cutoff = LoadShared(FilterCutoff);
    const float resonance = LoadShared(FilterResonance);
    for (OutputFilter* filter : {&FilterLeft, &FilterRight}) {
        if (filter->Cutoff() != cutoff) filter->SetCutoff(cutoff);
        if (filter->Resonance() != resonance) filter->SetResonance(resonance);
    }
    ApplyOutputFilter(FilterLeft, buffer, frames * 2);
    ApplyOutputFilter(FilterRight, buffer + 1, frames * 2);
}
