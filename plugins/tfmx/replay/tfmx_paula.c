/* The channels of our TFMX routine. In four-voice songs voice n is Paula channel n. In
   seven-voice songs voices 0-2 are channels 0-2, voice 3 is a spare that is not heard, and
   voices 4-7 are played here in software, like Paula would, and mixed into a buffer that
   channel 3 plays: one buffer per tick, so the buffer's length sets the tempo.

   A tick lasts 2.5 / BPM seconds, as under a CIA timer: the buffers' lengths carry the part of a
   word that a tick leaves over into the next one, so the tempo holds over any length. Each play
   call comes as channel 3 starts the buffer queued by the one before; the call mixes its tick
   into that buffer, so the mixed voices start with the tick, as the others do. Each mixed voice
   sounds as loud as a Paula channel at the same volume would. */
#include "soft_mix.h"
#include "tfmx_state.h"

#define PAULA_CLOCK 3546895u /* colour clocks a second of the PAL machines */
/* The colour clocks of a tick at 1 BPM (2.5 s), in 256ths. */
#define TICK_CLOCKS_AT_1BPM (PAULA_CLOCK * 640u)

enum {
    MixPeriod = 160, /* channel 3's period: 22168 Hz */
    MixShift = 6,    /* each mixed voice at a Paula channel's level */
    SlowestBpm = 32,
    MostBufferWords = PAULA_CLOCK * 5u / 2u / SlowestBpm / (2u * MixPeriod) + 1u,
    MostBufferBytes = 2 * MostBufferWords,
    MixedFirst = 4
};

static const uint16_t silence[2];
static struct soft_voice mixed[4];
static int8_t buffers[2][MostBufferBytes];
static int16_t sums[MostBufferBytes];
static uint8_t playing_buffer;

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

static uint16_t playing_words; /* of the buffer channel 3 plays */
static uint32_t clocks_left;   /* 256ths of a colour clock the buffers so far fell short */

static uint16_t bpm(void) {
    return tempo_bpm < SlowestBpm ? SlowestBpm : tempo_bpm;
}

/* The words of the next tick's buffer, carrying what is left of a word to the tick after. */
static uint16_t next_words(void) {
    const uint32_t word = 2u * MixPeriod * 256u;
    const uint32_t clocks = clocks_left + TICK_CLOCKS_AT_1BPM / bpm();
    uint32_t words = clocks / word;
    if (words > MostBufferWords) words = MostBufferWords;
    if (words == 0) words = 1;
    clocks_left = clocks > words * word ? clocks - words * word : 0;
    return (uint16_t)words;
}

uint32_t tick_clocks(void) {
    if (song.seven_voices) return 2u * MixPeriod * playing_words;
    return PAULA_CLOCK * 5u / 2u / (tempo_bpm == 0 ? 125u : tempo_bpm);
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
    playing_buffer = 0;
    clocks_left = 0;
    /* A word of silence, then the first tick's buffer: the first play call comes at once. */
    PAULA_AUD_PER(3) = MixPeriod;
    PAULA_AUD_VOL(3) = 64;
    PAULA_DMACON = (uint16_t)(PAULA_DMA_SET | PAULA_DMA_ENABLE | 0x0008);
    playing_words = next_words();
    PAULA_AUD_LC(3) = (uint32_t)(uintptr_t)buffers[0];
    PAULA_AUD_LEN(3) = playing_words;
}

/* Mixes this tick of voices 4-7 into the buffer channel 3 has just started, and queues the
   next tick's buffer behind it. */
void channels_mix(void) {
    const uint16_t words = next_words();
    soft_mix_scaled(mixed, 4, MixPeriod, sums, buffers[playing_buffer], 2u * playing_words, MixShift);
    playing_buffer ^= 1;
    playing_words = words;
    PAULA_AUD_LC(3) = (uint32_t)(uintptr_t)buffers[playing_buffer];
    PAULA_AUD_LEN(3) = words;
}
