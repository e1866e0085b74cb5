/* The voices' sound: each voice plays a 256-byte table (one cycle of its waveform at its
   volume) at the pitch of its period. The plain waveforms are built for every volume at the
   start; a pulse is read from a two-level table at an offset given by its width; mixed
   waveforms are built per voice when their sound changes. Voices 0 and 2 sound on the left,
   voice 1 on the right. */
#include "tsd_replay.h"

enum {
    Levels = 16,
    WaveBytes = 256,
    Triangle = 0x10,
    Saw = 0x20,
    Pulse = 0x40,
    Noise = 0x80,
    PlainTriangle = 0x04, /* with Triangle: the triangle alone, whatever else is mixed in */
    Silenced = 0x08,
    NoiseHold = 4,   /* table steps each noise value lasts */
    SharedLeft = 2,  /* the voice added to voice 0 on the left */
    LevelScale = 33, /* 127 * 15 / 33: full volume is +-57, two voices fill a byte */
    /* Periods count 1/126012 s, the format's own tuning (about 14 cents above the YM2149's
       125000 Hz its note table comes from): the phase step of period 1 at 12517 Hz, times 2^24. */
    StepOfPeriodOne = 168900469
};

/* Read by tsd_voice.S: movem order. */
struct oscillator {
    uint16_t fraction, step_fraction, step_integer, integer;
};
void voice_store(int8_t* out, uint32_t count, const int8_t* table, struct oscillator* o);
void voices_store(int8_t* out, uint32_t count, const int8_t* table_a, struct oscillator* a,
                  const int8_t* table_b, struct oscillator* b);

struct built {
    uint8_t waveform, volume, width, valid;
};

static struct oscillator oscillators[TsdVoices];
/* What each voice's table and step were made for (an all-zero sound is silent with step 0). */
static struct tsd_sound prepared[TsdVoices];
static uint8_t prepared_mutes[TsdVoices];
static const int8_t* tables[TsdVoices];
static int8_t triangles[Levels][WaveBytes] __attribute__((aligned(4)));
static int8_t saws[Levels][WaveBytes] __attribute__((aligned(4)));
static int8_t noises[Levels][WaveBytes] __attribute__((aligned(4)));
static int8_t pulses[Levels][2 * WaveBytes];
static int8_t mixed[TsdVoices][WaveBytes] __attribute__((aligned(4)));
static struct built built[TsdVoices];

static uint8_t triangle(uint8_t x) {
    return (uint8_t)(x & 0x80 ? (0xFF - x) << 1 : x << 1);
}

static uint16_t noise_seed;
static uint8_t noise_values[WaveBytes];

/* A mixed waveform as an unsigned byte (0-255): the waveforms' bits ANDed. */
static uint8_t wave_at(uint8_t waveform, uint8_t width, uint8_t x) {
    uint8_t value = 0xFF;
    if (waveform & Triangle) value &= triangle(x);
    if (waveform & Saw) value &= x;
    if (waveform & Pulse) value &= x < width ? 0xFF : 0;
    if (waveform & Noise) value &= noise_values[x];
    return value;
}

/* (value - 128) * volume / LevelScale, by a 16-bit multiply. */
static int8_t scaled(uint8_t value, uint8_t volume) {
    const int16_t product = (int16_t)((int16_t)(value - 128) * (int16_t)volume);
    return (int8_t)((int32_t)product * (int16_t)(65536 / LevelScale) >> 16);
}

/* n / d for d > 0 with two 32/16-bit divides (the high part first). */
static uint32_t divide(uint32_t n, uint16_t d) {
    uint32_t high = n >> 16, low;
    __asm__("divu.w %1,%0" : "+d"(high) : "d"(d));
    low = (high & 0xFFFF0000u) | (n & 0xFFFFu);
    __asm__("divu.w %1,%0" : "+d"(low) : "d"(d));
    return (high << 16) | (low & 0xFFFFu);
}

void synth_start(void) {
    int v, x;
    noise_seed = 0xACE1u;
    for (x = 0; x < WaveBytes; ++x) {
        if (x % NoiseHold == 0) noise_seed = (uint16_t)(noise_seed >> 1 ^ (-(noise_seed & 1) & 0xB400u));
        noise_values[x] = (uint8_t)noise_seed;
    }
    for (v = 0; v < Levels; ++v)
        for (x = 0; x < WaveBytes; ++x) {
            triangles[v][x] = scaled(triangle((uint8_t)x), (uint8_t)v);
            saws[v][x] = scaled((uint8_t)x, (uint8_t)v);
            noises[v][x] = scaled(noise_values[x], (uint8_t)v);
            pulses[v][x] = scaled(0xFF, (uint8_t)v);
            pulses[v][x + WaveBytes] = scaled(0, (uint8_t)v);
        }
    for (v = 0; v < TsdVoices; ++v) {
        struct oscillator* o = &oscillators[v];
        o->fraction = o->integer = o->step_fraction = o->step_integer = 0;
        prepared[v].period = 0;
        prepared[v].volume = prepared[v].waveform = prepared[v].width = 0;
        prepared_mutes[v] = 0;
        tables[v] = 0;
        built[v].valid = 0;
    }
}

typedef uint32_t __attribute__((may_alias)) quad;

/* A pulse over another waveform: the waveform's table up to the width, its lowest level after. */
static void build_pulse(int8_t* out, const int8_t* waveform, uint8_t width, int8_t low) {
    const uint16_t head = width & ~3u;
    const quad fill = (uint8_t)low * 0x01010101u;
    uint16_t x;
    for (x = 0; x < head; x += 4) *(quad*)(out + x) = *(const quad*)(waveform + x);
    for (; x < width; ++x) out[x] = waveform[x];
    for (; x & 3; ++x) out[x] = low;
    for (; x < WaveBytes; x += 4) *(quad*)(out + x) = fill;
}

/* The bytes from up to to of a mixed waveform's table. */
static void build_range(int8_t* out, uint8_t waveform, uint8_t volume, uint8_t width, uint16_t from,
                        uint16_t to) {
    const int8_t* level = saws[volume]; /* level[value] = scaled(value, volume) */
    const int8_t* wave = waveform == (Pulse | Triangle) ? triangles[volume]
                         : waveform == (Pulse | Saw)    ? saws[volume]
                         : waveform == (Pulse | Noise)  ? noises[volume]
                                                        : 0;
    uint16_t x;
    if (wave == 0)
        for (x = from; x < to; ++x) out[x] = level[wave_at(waveform, width, (uint8_t)x)];
    else if (from == 0 && to == WaveBytes)
        build_pulse(out, wave, width, level[0]);
    else
        for (x = from; x < to; ++x) out[x] = x < width ? wave[x] : level[0];
}

/* Voice n's table for a mixed waveform, built as far as it changed: a new waveform or volume
   builds it all; a sweep only moves the pulse's edge, so the bytes between the old and the new
   width are all that change; without a pulse the width plays no part. */
static const int8_t* build_mixed(int n, uint8_t waveform, uint8_t volume, uint8_t width) {
    struct built* b = &built[n];
    uint16_t from = 0, to = WaveBytes;
    if (b->valid && b->waveform == waveform && b->volume == volume) {
        from = to = 0;
        if (waveform & Pulse) {
            from = b->width < width ? b->width : width;
            to = b->width < width ? width : b->width;
        }
    }
    build_range(mixed[n], waveform, volume, width, from, to);
    b->waveform = waveform;
    b->volume = volume;
    b->width = width;
    b->valid = 1;
    return mixed[n];
}

/* The table that plays a sound, from the ready ones or built for the voice; 0 for silence. */
static const int8_t* sound_table(int n, const struct tsd_sound* s, uint8_t volume) {
    uint8_t waveform = s->waveform & (Triangle | Saw | Pulse | Noise);
    if (s->waveform & Silenced) return 0;
    if ((s->waveform & PlainTriangle) && (waveform & Triangle)) waveform = Triangle;
    if (volume == 0 || waveform == 0) return 0;
    switch (waveform) {
    case Triangle:
        return triangles[volume];
    case Saw:
        return saws[volume];
    case Noise:
        return noises[volume];
    case Pulse:
        /* x < width reads the high half */
        return pulses[volume] + WaveBytes - s->width;
    default:
        break;
    }
    return build_mixed(n, waveform, volume, s->width);
}

/* Moves a silent voice's phase on by count samples. */
static void advance(struct oscillator* o, uint16_t count) {
    const uint32_t step = (uint32_t)o->step_integer << 16 | o->step_fraction;
    const uint32_t phase = ((uint32_t)o->integer << 16 | o->fraction) + step * count;
    o->fraction = (uint16_t)phase;
    o->integer = (uint16_t)(phase >> 16 & 0xFF);
}

/* Zeros into every other byte. */
static void silence(int8_t* out, uint16_t count) {
    for (; count != 0; --count, out += 2) *out = 0;
}

/* Takes over a voice's sound: its table (0 when it is silent) and the step of its period. */
static void prepare(int n, uint8_t mute) {
    struct oscillator* o = &oscillators[n];
    const struct tsd_sound* s = &sounds[n];
    tables[n] = sound_table(n, s, mute != 0 ? 0 : s->volume & 15);
    if (s->period != prepared[n].period) {
        const uint32_t step = s->period >= 4 ? divide(StepOfPeriodOne, s->period) : 0;
        o->step_fraction = (uint16_t)step;
        o->step_integer = (uint16_t)(step >> 16 & 0xFF);
    }
    prepared[n] = *s;
    prepared_mutes[n] = mute;
}

void synth_render(int8_t* out, uint16_t count) {
    struct oscillator* const left = &oscillators[0];
    struct oscillator* const right = &oscillators[1];
    struct oscillator* const shared = &oscillators[SharedLeft];
    const int8_t *left_table, *right_table, *shared_table;
    int n;
    /* Most ticks leave most voices' sounds as they were. */
    for (n = 0; n < TsdVoices; ++n) {
        const struct tsd_sound* s = &sounds[n];
        const struct tsd_sound* p = &prepared[n];
        const uint8_t mute = (uint8_t)MAILBOX(VoiceModeWord + 2 * n);
        if (s->period != p->period || s->volume != p->volume || s->waveform != p->waveform ||
            s->width != p->width || mute != prepared_mutes[n])
            prepare(n, mute);
    }
    left_table = tables[0];
    right_table = tables[1];
    shared_table = tables[SharedLeft];
    if (left_table != 0 && shared_table != 0) {
        voices_store(out, count, left_table, left, shared_table, shared);
    } else if (left_table != 0) {
        voice_store(out, count, left_table, left);
        advance(shared, count);
    } else if (shared_table != 0) {
        voice_store(out, count, shared_table, shared);
        advance(left, count);
    } else {
        silence(out, count);
        advance(left, count);
        advance(shared, count);
    }
    if (right_table != 0) {
        voice_store(out + 1, count, right_table, right);
    } else {
        silence(out + 1, count);
        advance(right, count);
    }
}
