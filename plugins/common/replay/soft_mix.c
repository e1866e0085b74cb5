#include "soft_mix.h"

enum { MinPeriod = 16 };

void soft_voice_start(struct soft_voice* v) {
    v->on = 1;
    v->data = v->latch;
    v->bytes = v->latch_bytes;
    v->pos = v->frac = 0;
}

/* Past the end of the sample playing, the latched one follows; a voice without one stops. */
static void wrap(struct soft_voice* v) {
    while (v->on && v->pos >= v->bytes) {
        v->pos -= v->bytes;
        v->data = v->latch;
        v->bytes = v->latch_bytes;
        if (v->bytes == 0)
            v->on = 0;
        else if (v->pos >= v->bytes)
            v->pos %= v->bytes;
    }
}

/* Adds up to count (1-65535) output bytes of data stepped through from *index by whole +
   part/65536 bytes each (the fraction's carry goes straight into the index), until the index
   reaches end. Returns the outputs left. */
static uint32_t mix_run(int16_t** sum, uint32_t count, const int8_t* data, uint32_t* index, uint32_t end,
                        uint16_t* frac, uint32_t whole, uint16_t part, int16_t volume) {
    int16_t* out = *sum;
    uint32_t at = *index;
    uint16_t f = *frac, n = (uint16_t)(count - 1);
    int16_t t;
    __asm__ volatile(
        "1: move.b (%[data],%[at].l),%[t]\n\t"
        "ext.w %[t]\n\t"
        "muls.w %[volume],%[t]\n\t"
        "add.w %[t],(%[out])+\n\t"
        "add.w %[part],%[f]\n\t"
        "addx.l %[whole],%[at]\n\t"
        "cmp.l %[end],%[at]\n\t"
        "dbcc %[n],1b"
        : [out] "+a"(out), [at] "+d"(at), [f] "+d"(f), [n] "+d"(n), [t] "=&d"(t)
        : [data] "a"(data), [end] "a"(end), [whole] "d"(whole), [part] "d"(part), [volume] "d"(volume)
        : "cc", "memory");
    *sum = out;
    *index = at;
    *frac = f;
    return n == 0xFFFF ? 0 : n;
}

static void mix_voice(struct soft_voice* v, int16_t* sums, uint32_t bytes, uint32_t step) {
    uint16_t frac = (uint16_t)v->frac;
    while (bytes != 0 && v->on) {
        bytes =
            mix_run(&sums, bytes, v->data, &v->pos, v->bytes, &frac, step >> 16, (uint16_t)step, v->volume);
        wrap(v);
    }
    v->frac = frac;
}

/* A silent voice keeps its place in the sample, as the hardware's would. */
static void skip_voice(struct soft_voice* v, uint32_t bytes, uint32_t step) {
    const uint32_t frac = v->frac + (step & 0xFFFF) * bytes;
    v->pos += (step >> 16) * bytes + (frac >> 16);
    v->frac = frac & 0xFFFF;
    wrap(v);
}

void soft_mix_scaled(struct soft_voice* voices, int count, uint16_t mix_period, int16_t* sums, int8_t* out,
                     uint32_t bytes, uint8_t shift) {
    uint32_t i;
    int n;
    for (i = 0; i < bytes; ++i) sums[i] = 0;
    for (n = 0; n < count; ++n) {
        struct soft_voice* v = &voices[n];
        uint32_t step;
        if (!v->on || v->period == 0 || v->bytes == 0) continue;
        step = ((uint32_t)mix_period << 16) / (v->period < MinPeriod ? MinPeriod : v->period);
        if (v->volume == 0)
            skip_voice(v, bytes, step);
        else
            mix_voice(v, sums, bytes, step);
    }
    for (i = 0; i < bytes; ++i) {
        const int16_t s = (int16_t)(sums[i] >> shift);
        out[i] = (int8_t)(s > 127 ? 127 : s < -128 ? -128 : s);
    }
}

void soft_mix(struct soft_voice* voices, int count, uint16_t mix_period, int16_t* sums, int8_t* out,
              uint32_t bytes) {
    soft_mix_scaled(voices, count, mix_period, sums, out, bytes, 7);
}
