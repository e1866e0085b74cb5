/* The YM2149 through Paula. Each of the chip's channels is one Paula channel playing a short
   loop at a period that gives the chip's frequency: a two-sample square for the tone, a loop
   of the chip's noise sequence, one cycle of the envelope's triangle, or (tone and noise
   together) a per-channel loop of the noise gated by the square. The chip's logarithmic levels
   become Paula volumes; the envelope's levels are in its waveform. */
#include "hippel_ym.h"
#include "replay.h"

enum {
    Amplitude = 96,
    NoiseSamples = 4096,
    GatedSamples = 512,
    EnvelopeSamples = 64, /* one triangle: 32 levels down, 32 up */
    SampleChannel = 3
};

/* The chip's sixteen levels as Paula volumes (about 3 dB a step). */
static const uint8_t level_volume[16] = {0, 1, 1, 1, 1, 2, 3, 4, 6, 8, 11, 16, 23, 32, 45, 64};

/* The envelope's 32 levels (1.5 dB a step) from the top down, as signed samples. */
static const int8_t envelope_levels[32] = {127, 91,  61,  35,  14,  -4,  -19, -32, -43, -52, -60,
                                           -66, -71, -76, -80, -83, -86, -88, -90, -91, -93, -94,
                                           -95, -96, -96, -97, -97, -98, -98, -98, -99, -100};

static int8_t square[2] __attribute__((aligned(2))) = {Amplitude, -Amplitude};
static int8_t noise[NoiseSamples] __attribute__((aligned(2)));
static int8_t envelope[EnvelopeSamples] __attribute__((aligned(2)));
static int8_t gated[YmChannels][GatedSamples] __attribute__((aligned(2)));
static const uint16_t silence[2];

struct channel {
    const void* wave;
    uint16_t words;
    uint16_t gated_tone; /* what the gated loop was built for */
    uint8_t gated_noise;
};
static struct channel channels[YmChannels];

uint16_t ym_paula_period(uint32_t ym_period, uint32_t samples) {
    /* YM cycle: 16 chip clocks of 2 MHz per period; Paula clock 3546895 Hz = 2 MHz * 227/128
       (within 6 ppm), so one period is 28.375 Paula clocks. */
    if (ym_period == 0 || samples == 0) return 0;
    uint32_t paula = (227u * ym_period + 4u * samples) / (8u * samples);
    if (paula == 0) paula = 1;
    return paula > 0xFFFFu ? 0xFFFFu : (uint16_t)paula;
}

static void build_noise(void) {
    uint32_t lfsr = 1;
    for (uint32_t i = 0; i < NoiseSamples; ++i) {
        /* The chip's 17-bit generator: taps 17 and 14. */
        const uint32_t bit = (lfsr ^ (lfsr >> 3)) & 1u;
        lfsr = lfsr >> 1 | bit << 16;
        noise[i] = (lfsr & 1u) ? Amplitude : -Amplitude;
    }
}

void ym_paula_reset(void) {
    build_noise();
    for (int i = 0; i < 32; ++i) {
        envelope[i] = envelope_levels[i];
        envelope[EnvelopeSamples - 1 - i] = envelope_levels[i];
    }
    for (int c = 0; c < 4; ++c) {
        PAULA_AUD_VOL(c) = 0;
        PAULA_AUD_LC(c) = (uint32_t)(uintptr_t)silence;
        PAULA_AUD_LEN(c) = 1;
    }
    PAULA_DMACON = 0x000F;
    for (int c = 0; c < YmChannels; ++c) {
        channels[c].wave = 0;
        channels[c].words = 0;
        channels[c].gated_tone = 0;
        channels[c].gated_noise = 0;
    }
}

/* The noise loop gated by the square of the tone: one sample per noise step. */
static void build_gated(int c, uint16_t tone, uint8_t noise_period) {
    struct channel* ch = &channels[c];
    if (ch->gated_tone == tone && ch->gated_noise == noise_period && ch->wave == gated[c]) return;
    ch->gated_tone = tone;
    ch->gated_noise = noise_period;
    /* The square's phase in 1/65536 of a cycle, advanced by one noise step per sample. */
    const uint32_t step = ((uint32_t)noise_period << 16) / tone;
    uint32_t phase = 0;
    for (int i = 0; i < GatedSamples; ++i) {
        gated[c][i] = (phase & 0x8000u) || noise[i] < 0 ? -Amplitude : Amplitude;
        phase += step;
    }
}

static void play(int c, const void* wave, uint16_t words, uint16_t period, uint16_t volume) {
    struct channel* ch = &channels[c];
    const uint16_t bit = (uint16_t)(1u << c);
    if (period == 0) {
        PAULA_AUD_VOL(c) = 0;
        PAULA_DMACON = bit;
        ch->wave = 0;
        return;
    }
    if (ch->wave != wave || ch->words != words) {
        PAULA_DMACON = bit;
        PAULA_AUD_LC(c) = (uint32_t)(uintptr_t)wave;
        PAULA_AUD_LEN(c) = words;
        PAULA_AUD_PER(c) = period;
        PAULA_DMACON = (uint16_t)(PAULA_DMA_SET | PAULA_DMA_ENABLE | bit);
        ch->wave = wave;
        ch->words = words;
    }
    PAULA_AUD_PER(c) = period;
    PAULA_AUD_VOL(c) = volume;
}

void ym_paula_update(const struct ym_chip* chip) {
    const uint8_t noise_period = chip->noise & 0x1F ? chip->noise & 0x1F : 1;
    for (int c = 0; c < YmChannels; ++c) {
        const uint16_t tone = chip->tone[c] & 0x0FFF;
        const int tone_on = !(chip->mixer & (YmToneOff << c));
        const int noise_on = !(chip->mixer & (YmNoiseOff << c));
        const uint8_t level = chip->level[c];
        if (level & YmEnvelopeMode) {
            /* The envelope's triangle (shape 10), the one shape the replay sets. */
            play(c, envelope, EnvelopeSamples / 2, ym_paula_period(32u * chip->envelope, EnvelopeSamples),
                 64);
        } else if (tone_on && noise_on && tone != 0) {
            build_gated(c, tone, noise_period);
            play(c, gated[c], GatedSamples / 2, ym_paula_period(noise_period, 1),
                 level_volume[level & YmLevelMask]);
        } else if (tone_on) {
            play(c, square, 1, ym_paula_period(tone, 2), level_volume[level & YmLevelMask]);
        } else if (noise_on) {
            play(c, noise, NoiseSamples / 2, ym_paula_period(noise_period, 1),
                 level_volume[level & YmLevelMask]);
        } else {
            play(c, 0, 0, 0, 0);
        }
    }
}

void ym_paula_sample(const uint8_t* data, uint16_t words, uint16_t period, uint16_t volume) {
    const uint16_t bit = 1u << SampleChannel;
    PAULA_DMACON = bit;
    PAULA_AUD_LC(SampleChannel) = (uint32_t)(uintptr_t)data;
    PAULA_AUD_LEN(SampleChannel) = words;
    PAULA_AUD_PER(SampleChannel) = period;
    PAULA_AUD_VOL(SampleChannel) = volume;
    PAULA_DMACON = (uint16_t)(PAULA_DMA_SET | PAULA_DMA_ENABLE | bit);
    /* Played once: the channel goes on with a silent word. */
    PAULA_AUD_LC(SampleChannel) = (uint32_t)(uintptr_t)silence;
    PAULA_AUD_LEN(SampleChannel) = 1;
}
