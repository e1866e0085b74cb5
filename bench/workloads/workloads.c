/*
 * Six fixed integer routines, picked by run_workload's index, fold table lookups, shifts, calls
 * with many live values, multiply and divide, counted loops and per-channel effects into a 32-bit
 * checksum. The state they share is next_random's seed, which run_workload resets to 12345 plus
 * the index, so each index returns the same value on every call. The file-scope buffers are filled
 * before they are read. The chip block is only written.
 */
#include "workloads.h"

#define NOINLINE __attribute__((noinline))

/* A register block written like a sound chip's: word registers, never read back. */
static volatile uint16_t chip[16];
static uint32_t seed = 12345;

static uint32_t next_random(void) {
    /* A linear congruential step, wrapping mod 2^32 as unsigned arithmetic does; dropping the low
       8 bits returns 24 bits. */
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
}

/* Sample mixing: table lookups, byte reads, word writes, fixed-point stepping. */
static int8_t samples[1024];
static int16_t volume_table[16][256];
static int16_t mix_buffer[512];

static uint32_t mix(void) {
    uint32_t sum = 0;
    for (int i = 0; i < 1024; ++i) samples[i] = (int8_t)next_random();
    for (int v = 0; v < 16; ++v)
        for (int s = 0; s < 256; ++s) volume_table[v][s] = (int16_t)((int8_t)s * v);
    for (int frame = 0; frame < 320; ++frame) {
        /* pos is 8.8 fixed point: on frame 0 a step of 0x180 moves 1.5 samples per output, so pos
           >> 8 runs 0, 1, 3, 4, ... and & 1023 keeps it inside samples. */
        uint32_t pos = 0, step = 0x180 + frame * 7;
        int vol = frame & 15;
        for (int i = 0; i < 512; ++i) {
            mix_buffer[i] = volume_table[vol][(uint8_t)samples[(pos >> 8) & 1023]];
            pos += step;
        }
        /* Takes every fourth output, zero-extended, so -3 enters the sum as 0xFFFD. */
        for (int i = 0; i < 512; i += 4) sum += (uint16_t)mix_buffer[i] ^ (sum << 1);
    }
    return sum;
}

/* Shifts and rotates: a noise generator and bit reversal. */
static uint32_t shifts(void) {
    uint32_t lfsr = 0x1FFFF, acc = 0;
    for (int i = 0; i < 60000; ++i) {
        uint32_t bit = ((lfsr >> 0) ^ (lfsr >> 3)) & 1;
        /* The feedback of bits 0 and 3 enters bit 16, so the state stays within 17 bits. */
        lfsr = (lfsr >> 1) | (bit << 16);
        uint16_t w = (uint16_t)lfsr;
        w = (uint16_t)((w << 3) | (w >> 13));
        /* acc is rotated left by 5, then mixed with w and with w read as signed and shifted right
           by 2. */
        acc = (acc << 5 | acc >> 27) ^ w ^ (uint32_t)((int32_t)(int16_t)w >> 2);
    }
    return acc;
}

/* Calls that save and restore many registers. */
struct voice {
    int32_t a, b, c, d, e, f;
};

/* NOINLINE keeps each step a real call. Each field takes the next value in the chain and f takes
   a. */
static NOINLINE int32_t voice_step(struct voice* v, int32_t x) {
    int32_t a = v->a + x, b = v->b ^ a, c = v->c - b, d = v->d + (c >> 3), e = v->e ^ (d << 1), f = v->f + e;
    v->a = b;
    v->b = c;
    v->c = d;
    v->d = e;
    v->e = f;
    v->f = a;
    return a ^ b ^ c ^ d ^ e ^ f;
}

static NOINLINE int32_t voices_tick(struct voice* vs, int n, int32_t x) {
    int32_t r = 0;
    for (int i = 0; i < n; ++i) r += voice_step(&vs[i], x + i);
    return r;
}

static uint32_t calls(void) {
    struct voice vs[8] = {{0}};
    uint32_t acc = 0;
    /* vs starts zeroed and its state carries across all 8000 ticks. */
    for (int t = 0; t < 8000; ++t) acc = acc * 31 + (uint32_t)voices_tick(vs, 8, t);
    return acc;
}

/* Multiply and divide as period and frequency arithmetic does it. */
static uint32_t arithmetic(void) {
    uint32_t acc = 0;
    for (int i = 1; i < 5000; ++i) {
        int16_t a = (int16_t)next_random(), b = (int16_t)(i * 3);
        int32_t product = (int32_t)a * b;                      /* MULS */
        uint32_t uproduct = (uint32_t)(uint16_t)a * (uint16_t)i; /* MULU */
        /* period runs from 113 to 1136 and is never zero, so the division below is defined. */
        uint16_t period = (uint16_t)(113 + (i & 1023));
        uint32_t frequency = 3546895u / period; /* DIVU through the helper */
        acc += (uint32_t)product ^ uproduct ^ frequency ^ (uint32_t)(product / 7);
    }
    return acc;
}

/* Counted loops and moves: block copies and clears. */
static uint32_t buffer_a[256], buffer_b[256];

static uint32_t loops(void) {
    uint32_t acc = 0;
    for (int i = 0; i < 256; ++i) buffer_a[i] = next_random();
    for (int round = 0; round < 750; ++round) {
        /* The test decrements i before the body, so i runs from 255 down to 0. */
        for (uint16_t i = 256; i-- > 0;) buffer_b[i] = buffer_a[i] + round;
        for (int i = 0; i < 256; ++i) acc += buffer_b[i] >> (round & 7);
        /* 128 words cover the first 64 longs, and both halves of each long get the same value, so
           the result does not depend on byte order. */
        for (uint16_t i = 128; i-- > 0;) ((uint16_t*)buffer_a)[i] ^= (uint16_t)acc;
    }
    return acc;
}

/* A tracker tick: per-channel effects and word writes into the register block. */
struct channel {
    uint16_t period, target;
    int16_t volume;
    uint8_t effect, param, vibrato_pos;
};

static const int8_t sine[32] = {0,  24,  49,  74,  97,  120,  141,  161,  180,  197, 212,
                                224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

static uint32_t tracker(void) {
    struct channel ch[4] = {{428, 214, 64, 1, 3, 0}, {320, 640, 40, 2, 5, 0}, {254, 254, 20, 3, 0x45, 0},
                            {190, 190, 50, 4, 0x21, 0}};
    uint32_t acc = 0;
    for (int tick = 0; tick < 12000; ++tick) {
        for (int c = 0; c < 4; ++c) {
            struct channel* p = &ch[c];
            uint16_t period = p->period;
            switch (p->effect) {
            case 1: /* portamento toward the target */
                /* Steps down by param while above target, then clamps: with param 3, 428 steps
                   down to 215, then to 212, which is raised to 214. */
                if (period > p->target) period = (uint16_t)(period - p->param);
                else period = p->target;
                if (period < p->target) period = p->target;
                break;
            case 2:
                period = (uint16_t)(period + p->param);
                if (period > p->target) period = 320;
                break;
            case 3: { /* vibrato */
                int depth = p->param & 15;
                /* depth is the low nibble, so the offset is at most 255 * 15 >> 7 = 29. The high
                   nibble advances the position, and & 31 wraps it through the table. */
                period = (uint16_t)(period + ((sine[p->vibrato_pos & 31] * depth) >> 7));
                p->vibrato_pos = (uint8_t)(p->vibrato_pos + (p->param >> 4));
                break;
            }
            default: /* volume slide */
                /* Odd ticks add the high nibble and even ticks subtract the low one, clamped to
                   0..64. */
                p->volume = (int16_t)(p->volume + ((tick & 1) ? (p->param >> 4) : -(p->param & 15)));
                if (p->volume < 0) p->volume = 0;
                if (p->volume > 64) p->volume = 64;
            }
            /* Vibrato only offsets the value written out; the other effects store the new period. */
            p->period = p->effect == 3 ? p->period : period;
            chip[c * 4 + 0] = period;
            chip[c * 4 + 1] = (uint16_t)p->volume;
            acc = acc * 17 + period + (uint32_t)p->volume;
        }
        /* Every 64 ticks each period is reset to 200..455. */
        if ((tick & 63) == 0)
            for (int c = 0; c < 4; ++c) ch[c].period = (uint16_t)(200 + (next_random() & 255));
    }
    return acc;
}

uint32_t run_workload(uint32_t index) {
    seed = 12345 + index;
    switch (index) {
    case 0: return mix();
    case 1: return shifts();
    case 2: return calls();
    case 3: return arithmetic();
    case 4: return loops();
    /* Any index from 5 up runs the tracker. */
    default: return tracker();
    }
}
