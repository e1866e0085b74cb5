/* The channels of our TFMX routine. In four-voice songs voice n is Paula channel n. In
   seven-voice songs voices 0-2 are channels 0-2, voice 3 is a spare that is not heard, and
   voices 4-7 are played here in software, like Paula would, and mixed into a buffer that
   channel 3 plays: one buffer per tick, so the buffer's length sets the tempo. */
#include "soft_mix.h"
#include "tfmx_state.h"

enum {
    MixPeriod = 160,           /* channel 3's period: 22372 Hz */
    BufferWordsAt1Bpm = 27965, /* 3579545 * 5 / 2 / (2 * MixPeriod): words of a tick at 1 BPM */
    MostBufferBytes = 2 * 880, /* at the slowest tempo, 32 BPM */
    MixedFirst = 4
};

static const uint16_t silence[2];
static struct soft_voice mixed[4];
static int8_t buffers[2][MostBufferBytes];
static int16_t sums[MostBufferBytes];
static uint8_t next_buffer;

static int16_t faded(int16_t volume) {
    if (volume < 0) volume = 0;
    if (volume > 64) volume = 64;
    return fade.volume < 64 ? (int16_t)(volume * (fade.volume < 0 ? 0 : fade.volume) / 64) : volume;
}

/* A sample as it may be played: inside the sample file, never of length 0. */
static void sample_of(int32_t offset, uint16_t words, uint32_t* address, uint16_t* length) {
    const uint32_t start = (uint32_t)offset;
    uint32_t available, n = words;
    if (offset < 0 || start >= song.smpl_length) {
        *address = (uint32_t)(uintptr_t)silence;
        *length = 1;
        return;
    }
    available = (song.smpl_length - start) / 2;
    if (available > 0xFFFF) available = 0xFFFF;
    if (n == 0 || n > available) n = available;
    if (n == 0) {
        *address = (uint32_t)(uintptr_t)silence;
        *length = 1;
        return;
    }
    *address = (uint32_t)(uintptr_t)song.smpl + start;
    *length = (uint16_t)n;
}

static int hardware(int voice) {
    return song.seven_voices ? voice < 3 : voice < 4;
}

void channel_set(int voice, int32_t start, uint16_t words) {
    uint32_t address;
    uint16_t length;
    voices[voice].dma_start = start;
    voices[voice].dma_words = words;
    sample_of(start, words, &address, &length);
    if (hardware(voice)) {
        PAULA_AUD_LC(voice) = address;
        PAULA_AUD_LEN(voice) = length;
    } else if (voice >= MixedFirst) {
        mixed[voice - MixedFirst].latch = (const int8_t*)(uintptr_t)address;
        mixed[voice - MixedFirst].latch_bytes = 2 * (uint32_t)length;
    }
}

void channel_sample(int voice) {
    channel_set(voice, voices[voice].start, voices[voice].length);
}

void channel_period(int voice, uint16_t period) {
    if (hardware(voice))
        PAULA_AUD_PER(voice) = period;
    else if (voice >= MixedFirst)
        mixed[voice - MixedFirst].period = period;
}

void channel_volume(int voice, int16_t volume) {
    if (hardware(voice))
        PAULA_AUD_VOL(voice) = (uint16_t)faded(volume);
    else if (voice >= MixedFirst)
        mixed[voice - MixedFirst].volume = faded(volume);
}

void channel_dma_off(int voice) {
    if (hardware(voice))
        PAULA_DMACON = (uint16_t)(1u << voice);
    else if (voice >= MixedFirst)
        mixed[voice - MixedFirst].on = 0;
}

void channels_dma_on(uint16_t mask) {
    uint16_t bits = 0;
    int i;
    for (i = 0; i < Voices; ++i) {
        if (!(mask & (1u << i))) continue;
        if (hardware(i)) {
            bits |= (uint16_t)(1u << i);
        } else if (i >= MixedFirst) {
            struct soft_voice* m = &mixed[i - MixedFirst];
            if (m->on || m->latch == 0) continue;
            soft_voice_start(m);
        }
    }
    if (bits != 0) PAULA_DMACON = (uint16_t)(PAULA_DMA_SET | PAULA_DMA_ENABLE | bits);
}

static uint32_t buffer_words(void) {
    uint32_t words = BufferWordsAt1Bpm / (tempo_bpm < 32 ? 32 : tempo_bpm);
    return words > MostBufferBytes / 2 ? MostBufferBytes / 2 : words;
}

uint32_t tick_clocks(void) {
    if (song.seven_voices) return 2 * MixPeriod * buffer_words();
    return 8948862u / (tempo_bpm == 0 ? 125 : tempo_bpm);
}

void channels_reset(void) {
    uint8_t* raw = (uint8_t*)mixed;
    int8_t* buffer = &buffers[0][0];
    uint32_t i;
    PAULA_DMACON = 0x000F;
    /* A channel started before its macro names a sample plays silence. */
    for (i = 0; i < 4; ++i) {
        PAULA_AUD_VOL(i) = 0;
        PAULA_AUD_LC(i) = (uint32_t)(uintptr_t)silence;
        PAULA_AUD_LEN(i) = 1;
    }
    for (i = 0; i < sizeof mixed; ++i) raw[i] = 0;
    if (!song.seven_voices) return;
    for (i = 0; i < sizeof buffers; ++i) buffer[i] = 0;
    next_buffer = 1;
    PAULA_AUD_LC(3) = (uint32_t)(uintptr_t)buffers[0];
    PAULA_AUD_LEN(3) = (uint16_t)buffer_words();
    PAULA_AUD_PER(3) = MixPeriod;
    PAULA_AUD_VOL(3) = 64;
    PAULA_DMACON = (uint16_t)(PAULA_DMA_SET | PAULA_DMA_ENABLE | 0x0008);
}

/* Mixes the next tick of voices 4-7 and queues it behind the buffer channel 3 plays. */
void channels_mix(uint32_t unused) {
    const uint32_t words = buffer_words(), bytes = 2 * words;
    int8_t* out = buffers[next_buffer];
    (void)unused;
    soft_mix(mixed, 4, MixPeriod, sums, out, bytes);
    PAULA_AUD_LC(3) = (uint32_t)(uintptr_t)out;
    PAULA_AUD_LEN(3) = (uint16_t)words;
    next_buffer ^= 1;
}
