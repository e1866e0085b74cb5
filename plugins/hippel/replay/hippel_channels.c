/* The channels of our Hippel routine. With four voices voice n is Paula channel n. With seven,
   voices 0-2 are channels 0-2 and voices 3-6 are played here in software, as Paula would play
   them, and mixed into a buffer that channel 3 plays: one buffer a tick, so its length at the
   mixing period sets the tick rate. A retriggered channel starts its attack when the tick's
   DMA is switched on; its repeat is queued behind it. */
#include "hippel_amiga.h"
#include "soft_mix.h"

#define PaulaClock 3546895u

enum {
    DefaultMixPeriod = 160, /* 22168 Hz */
    FastestMixPeriod = 124, /* 28604 Hz */
    MostBufferBytes = 2 * 512,
    SoftFirst = 3,
    SoftVoices = 4
};

static uint8_t hardware_count = 4, mix_period = DefaultMixPeriod, next_buffer;
/* Words of a tick: whole, and the fraction (over tick_divisor) that adds a word now and then */
static uint16_t buffer_words;
static uint32_t tick_fraction, tick_divisor, fraction_sum;
static struct soft_voice soft[SoftVoices];
static int8_t buffers[2][MostBufferBytes];
static int16_t sums[MostBufferBytes];

static int hardware(int voice) {
    return voice < hardware_count;
}

/* A tick lasts 1 / (50 * 256 / (256 + rate)) s: channel 3 plays PaulaClock * (256 + rate) /
   (mix_period * 50 * 256) bytes in it, with Paula at 3546895 Hz. The buffers hold the whole words
   of that, one more whenever the fractions add up to a word, so the ticks keep the rate. */
void channels_rate(int8_t rate) {
    const uint32_t divisor = (uint32_t)mix_period * 50u * 256u * 2u;
    const uint32_t words = PaulaClock * (uint32_t)(256 + rate) / divisor;
    if (words >= MostBufferBytes / 2) {
        buffer_words = MostBufferBytes / 2;
        tick_fraction = 0;
    } else if (words == 0) {
        buffer_words = 1;
        tick_fraction = 0;
    } else {
        buffer_words = (uint16_t)words;
        tick_fraction = PaulaClock * (uint32_t)(256 + rate) % divisor;
    }
    tick_divisor = divisor;
    if (fraction_sum >= tick_divisor) fraction_sum = 0;
}

void channels_reset(uint8_t period, int8_t rate) {
    uint8_t* raw = (uint8_t*)soft;
    int8_t* buffer = &buffers[0][0];
    uint32_t i;
    PAULA_DMACON = 0x000F;
    for (i = 0; i < 4; ++i) {
        PAULA_AUD_VOL(i) = 0;
        PAULA_AUD_LC(i) = silent_sample.start;
        PAULA_AUD_LEN(i) = 1;
    }
    for (i = 0; i < sizeof soft; ++i) raw[i] = 0;
    hardware_count = tune.voices == MaxVoices ? SoftFirst : 4;
    if (hardware_count == 4) return;
    mix_period = period == 0 ? DefaultMixPeriod : period < FastestMixPeriod ? FastestMixPeriod : period;
    fraction_sum = 0;
    channels_rate(rate);
    for (i = 0; i < sizeof buffers; ++i) buffer[i] = 0;
    next_buffer = 1;
    PAULA_AUD_LC(3) = (uint32_t)(uintptr_t)buffers[0];
    PAULA_AUD_LEN(3) = buffer_words;
    PAULA_AUD_PER(3) = mix_period;
    PAULA_AUD_VOL(3) = 64;
    PAULA_DMACON = (uint16_t)(PAULA_DMA_SET | PAULA_DMA_ENABLE | 0x0008);
}

void channel_retrigger(int voice, const struct hip_sample* s) {
    if (hardware(voice)) {
        PAULA_DMACON = (uint16_t)(1u << voice);
        PAULA_AUD_LC(voice) = s->start;
        PAULA_AUD_LEN(voice) = s->words;
    } else {
        struct soft_voice* m = &soft[voice - SoftFirst];
        m->on = 0;
        m->latch = (const int8_t*)(uintptr_t)s->start;
        m->latch_bytes = 2u * s->words;
    }
}

void channel_latch(int voice, uint32_t start, uint16_t words) {
    if (hardware(voice)) {
        PAULA_AUD_LC(voice) = start;
        PAULA_AUD_LEN(voice) = words;
    } else {
        soft[voice - SoftFirst].latch = (const int8_t*)(uintptr_t)start;
        soft[voice - SoftFirst].latch_bytes = 2u * words;
    }
}

/* Mixes the next tick of the software voices and queues it behind the buffer channel 3 plays. */
static void mix(void) {
    uint16_t words = buffer_words;
    int8_t* out = buffers[next_buffer];
    fraction_sum += tick_fraction;
    if (fraction_sum >= tick_divisor) {
        fraction_sum -= tick_divisor;
        ++words;
    }
    soft_mix(soft, SoftVoices, mix_period, sums, out, 2u * words);
    PAULA_AUD_LC(3) = (uint32_t)(uintptr_t)out;
    PAULA_AUD_LEN(3) = words;
    next_buffer ^= 1;
}

void channels_commit(const uint16_t* periods, const uint16_t* volumes) {
    uint16_t start = 0;
    int i;
    for (i = 0; i < tune.voices; ++i) {
        struct hip_voice* v = &voices[i];
        if (!v->retrigger) continue;
        if (hardware(i)) {
            start |= (uint16_t)(1u << i);
        } else {
            struct soft_voice* m = &soft[i - SoftFirst];
            soft_voice_start(m);
            m->latch = (const int8_t*)(uintptr_t)v->sample.loop;
            m->latch_bytes = 2u * v->sample.loop_words;
        }
    }
    if (start != 0) PAULA_DMACON = (uint16_t)(PAULA_DMA_SET | PAULA_DMA_ENABLE | start);
    for (i = 0; i < tune.voices; ++i) {
        struct hip_voice* v = &voices[i];
        if (hardware(i)) {
            PAULA_AUD_PER(i) = periods[i];
            PAULA_AUD_VOL(i) = volumes[i];
            /* The attack is latched now: the repeat follows it. */
            if (v->retrigger) channel_latch(i, v->sample.loop, v->sample.loop_words);
        } else {
            soft[i - SoftFirst].period = periods[i];
            soft[i - SoftFirst].volume = (int16_t)volumes[i];
        }
        v->retrigger = 0;
    }
    if (hardware_count != 4) mix();
}

void channels_silence(void) {
    int i;
    for (i = 0; i < 4; ++i)
        if (hardware(i)) PAULA_AUD_VOL(i) = 0;
    PAULA_DMACON = (uint16_t)((1u << hardware_count) - 1);
    for (i = 0; i < SoftVoices; ++i) soft[i].on = 0;
    if (hardware_count != 4) mix();
}
