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

/* One output of a voice: its byte times the volume added to the sum, the index moved on by whole
   and the carry of part added to the fraction. */
#define MIX_STEP                                                                                             \
    "move.b (%[data],%[at].l),%[t]\n\t"                                                                      \
    "ext.w %[t]\n\t"                                                                                         \
    "muls.w %[volume],%[t]\n\t"                                                                              \
    "add.w %[t],(%[out])+\n\t"                                                                               \
    "add.w %[part],%[f]\n\t"                                                                                 \
    "addx.l %[whole],%[at]\n\t"

/* Adds up to count (1-65535) output bytes of data stepped through from *index by whole +
   part/65536 bytes each (the fraction's carry goes straight into the index), until the index
   reaches end. Returns the outputs left. */
static uint32_t mix_run(int16_t** sum, uint32_t count, const int8_t* data, uint32_t* index, uint32_t end,
                        uint16_t* frac, uint32_t whole, uint16_t part, int16_t volume) {
    int16_t* out = *sum;
    uint32_t at = *index;
    uint16_t f = *frac, n;
    int16_t t;
    /* The outputs that cannot reach end, each moving the index on by at most whole + 1, go
       without the test; four at a time. */
    uint32_t sure = 0;
    if (at < end) {
        const uint32_t room = end - at - 1;
        const uint16_t most = (uint16_t)(whole + 1u); /* whole is below 4096 */
        if ((room >> 16) >= most) {
            sure = count;
        } else {
            uint32_t quotient = room;
            __asm__("divu.w %[most],%[q]" : [q] "+d"(quotient) : [most] "d"(most) : "cc");
            sure = quotient & 0xFFFFu;
            if (sure > count) sure = count;
        }
    }
    if (sure != 0) {
        uint16_t ones = (uint16_t)(sure & 3u), fours = (uint16_t)(sure >> 2);
        __asm__ volatile("bra 2f\n"
                         "1: " MIX_STEP "2: dbra %[ones],1b\n\t"
                         "bra 4f\n"
                         "3: " MIX_STEP MIX_STEP MIX_STEP MIX_STEP "4: dbra %[fours],3b"
                         : [out] "+a"(out), [at] "+d"(at), [f] "+d"(f), [ones] "+d"(ones),
                           [fours] "+d"(fours), [t] "=&d"(t)
                         : [data] "a"(data), [whole] "d"(whole), [part] "d"(part), [volume] "d"(volume)
                         : "cc", "memory");
        count -= sure;
        if (count == 0) {
            *sum = out;
            *index = at;
            *frac = f;
            return 0;
        }
    }
    n = (uint16_t)(count - 1);
    __asm__ volatile(
        "1: " MIX_STEP "cmp.l %[end],%[at]\n\t"
        "dbcc %[n],1b"
        : [out] "+a"(out), [at] "+d"(at), [f] "+d"(f), [n] "+d"(n), [t] "=&d"(t)
        : [data] "a"(data), [end] "a"(end), [whole] "d"(whole), [part] "d"(part), [volume] "d"(volume)
        : "cc", "memory");
    *sum = out;
    *index = at;
    *frac = f;
    return n == 0xFFFF ? 0 : n;
}

/* Sets count sums to 0, eight at a time. */
static void clear_sums(int16_t* sums, uint32_t count) {
    uint16_t eights = (uint16_t)(count >> 3), ones = (uint16_t)(count & 7u);
    __asm__ volatile("bra 2f\n"
                     "1: clr.l (%[p])+\n\t"
                     "clr.l (%[p])+\n\t"
                     "clr.l (%[p])+\n\t"
                     "clr.l (%[p])+\n"
                     "2: dbra %[eights],1b\n\t"
                     "bra 4f\n"
                     "3: clr.w (%[p])+\n"
                     "4: dbra %[ones],3b"
                     : [p] "+a"(sums), [eights] "+d"(eights), [ones] "+d"(ones)
                     :
                     : "cc", "memory");
}

/* Sets count bytes to 0, sixteen at a time from an even address on. */
static void clear_bytes(int8_t* out, uint32_t count) {
    uint16_t sixteens, ones;
    if (count != 0 && ((uintptr_t)out & 1u)) {
        *out++ = 0;
        --count;
    }
    sixteens = (uint16_t)(count >> 4);
    ones = (uint16_t)(count & 15u);
    __asm__ volatile("bra 2f\n"
                     "1: clr.l (%[p])+\n\t"
                     "clr.l (%[p])+\n\t"
                     "clr.l (%[p])+\n\t"
                     "clr.l (%[p])+\n"
                     "2: dbra %[sixteens],1b\n\t"
                     "bra 4f\n"
                     "3: clr.b (%[p])+\n"
                     "4: dbra %[ones],3b"
                     : [p] "+a"(out), [sixteens] "+d"(sixteens), [ones] "+d"(ones)
                     :
                     : "cc", "memory");
}

/* A sum shifted right by ClipShift or more is within -512..511; the table, built on first use,
   gives each such value clipped to a byte, value 0 at its middle. */
enum { ClipShift = 6, ClipRange = 512 };
static int8_t clip_table[2 * ClipRange];
static uint8_t clip_ready;

#define CLIP_ONE                                                                                             \
    "move.w (%[s])+,%[t]\n\t"                                                                                \
    "asr.w %[amount],%[t]\n\t"                                                                               \
    "move.b (%[zero],%[t].w),(%[o])+\n\t"

static void clip_sums(const int16_t* sums, int8_t* out, uint32_t count, uint8_t shift) {
    const int8_t* zero = clip_table + ClipRange;
    uint16_t amount = shift, ones = (uint16_t)(count & 3u), fours = (uint16_t)(count >> 2);
    int16_t t;
    if (!clip_ready) {
        int i;
        for (i = -ClipRange; i < ClipRange; ++i)
            clip_table[i + ClipRange] = (int8_t)(i > 127 ? 127 : i < -128 ? -128 : i);
        clip_ready = 1;
    }
    __asm__ volatile("bra 2f\n"
                     "1: " CLIP_ONE "2: dbra %[ones],1b\n\t"
                     "bra 4f\n"
                     "3: " CLIP_ONE CLIP_ONE CLIP_ONE CLIP_ONE "4: dbra %[fours],3b"
                     : [s] "+a"(sums), [o] "+a"(out), [ones] "+d"(ones), [fours] "+d"(fours), [t] "=&d"(t)
                     : [zero] "a"(zero), [amount] "d"(amount)
                     : "cc", "memory");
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
    int n, sounding = 0;
    for (n = 0; n < count; ++n) {
        const struct soft_voice* v = &voices[n];
        if (v->on && v->period != 0 && v->bytes != 0 && v->volume != 0) sounding = 1;
    }
    /* With no voice to add the sums stay 0, and so does every output byte. */
    if (sounding) clear_sums(sums, bytes);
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
    if (!sounding) {
        clear_bytes(out, bytes);
        return;
    }
    if (shift >= ClipShift && shift <= 15) {
        clip_sums(sums, out, bytes, shift);
        return;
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
