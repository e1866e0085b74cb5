/* The wave synthesis of our TFMX routine. Each tick a voice with synthesis on makes its wave
   anew in a buffer of its own in the sample file (256 bytes at 0x100 * voice + 4, which the
   format keeps free) from a source stretch of the sample file, and its channel plays that
   buffer. For every byte a 16.16 step is added to a source position; the step itself grows by
   a rate, and the source byte found is copied, or approached by a slew of a given size. The
   step, the rate and the slew move each tick by sweeps that turn round after a set number of
   ticks. */
#include "tfmx_state.h"

enum { BufferSpacing = 0x100, BufferOffset = 4, BufferBytes = 256 };

uint32_t synth_target(int voice) {
    return (uint32_t)BufferSpacing * (uint32_t)voice + BufferOffset;
}

static void clear_sweep(struct sid_sweep* s) {
    s->speed = s->count = 0;
    s->offset = 0;
    s->delta = 0;
}

void synth_stop(struct voice* v) {
    v->sid_bytes = 0;
}

void synth_command(int voice, uint8_t command, uint8_t x, uint16_t yz) {
    struct voice* v = &voices[voice];
    switch (command) {
    case 0x22: /* source start; the channel plays the voice's buffer */
        v->sid_source = (int32_t)((uint32_t)x << 16 | yz);
        v->start = v->sid_source;
        v->begin_reload = 0;
        channel_set(voice, (int32_t)synth_target(voice), v->dma_words);
        break;
    case 0x23: { /* x: bytes made (0: 256); yz: the source index mask */
        const uint16_t bytes = x == 0 ? BufferBytes : x;
        v->sid_bytes = bytes;
        v->sid_mask = yz;
        v->length = yz;
        channel_set(voice, v->dma_start, bytes >> 1 != 0 ? bytes >> 1 : 1);
        break;
    }
    case 0x24: /* the source step, x.y z/256 */
        v->sid_step.offset = ((uint32_t)x << 16 | yz) << 8;
        break;
    case 0x26: /* the rate the step grows by from byte to byte */
        v->sid_growth.offset = (uint32_t)x << 16 | yz;
        break;
    case 0x25: /* their sweeps: every tick by yz, turning round after x ticks */
    case 0x27: {
        struct sid_sweep* s = command == 0x25 ? &v->sid_step : &v->sid_growth;
        s->speed = s->count = x;
        s->delta = (int16_t)yz;
        break;
    }
    case 0x28: /* slew: z its size, y (x16) its change per tick, x ticks until that turns round */
        v->sid_slew.delta = (uint16_t)((yz & 0xFF) << 8 | (v->sid_slew.delta & 0xFF));
        v->sid_slew.mod = (int16_t)(16 * (int8_t)(yz >> 8));
        v->sid_slew.speed = v->sid_slew.count = x;
        break;
    default: /* 0x29: synthesis off; with x, every sweep cleared */
        v->sid_bytes = 0;
        if (x != 0) {
            v->sid_slew.speed = v->sid_slew.count = v->sid_slew.delta = 0;
            v->sid_slew.mod = 0;
            clear_sweep(&v->sid_step);
            clear_sweep(&v->sid_growth);
        }
        break;
    }
}

static void sweep(struct sid_sweep* s) {
    s->offset += (uint32_t)(int32_t)s->delta;
    if (--s->count == 0) {
        s->count = s->speed;
        if (s->speed != 0) s->delta = (int16_t)-s->delta;
    }
}

/* The next output byte when slewing from *last towards s by step (+1 after a clipped one). */
static int8_t slew(int16_t s, int16_t* last, uint8_t step, uint8_t* carry) {
    int16_t cur = *last;
    if (s > cur) {
        cur = (int16_t)(cur + step + *carry);
        *carry = cur > 127;
        if (cur > 127 || cur >= s) cur = s;
    } else if (s < cur) {
        cur = (int16_t)(cur - step - *carry);
        *carry = cur < -128;
        if (cur < -128 || cur <= s) cur = s;
    }
    *last = cur;
    return (int8_t)cur;
}

void synth_tick(int voice) {
    struct voice* v = &voices[voice];
    const uint32_t target = synth_target(voice), limit = song.smpl_length, mask = v->sid_mask;
    const uint32_t source = (uint32_t)v->sid_source, growth = v->sid_growth.offset;
    const uint8_t step = (uint8_t)(v->sid_slew.delta >> 8);
    const int8_t* in = (const int8_t*)song.smpl;
    uint32_t bytes = v->sid_bytes, x = v->sid_step.offset, position = 0, i;
    int16_t last = v->sid_last;
    uint8_t carry = 0;
    int8_t* out;
    if (bytes == 0) return;
    if (target < limit) {
        if (bytes > limit - target) bytes = limit - target;
        out = (int8_t*)song.smpl + target;
        if (step == 0 && source + mask < limit) { /* copies, all from inside the file */
            const int8_t* from = in + source;
            for (i = 0; i < bytes; ++i) {
                x += growth;
                position += x;
                out[i] = from[position >> 16 & mask];
            }
            bytes = 0;
        }
        for (i = 0; i < bytes; ++i) {
            uint32_t at;
            int16_t s;
            x += growth;
            position += x;
            at = source + (position >> 16 & mask);
            s = at < limit ? in[at] : 0;
            out[i] = step == 0 ? (int8_t)s : slew(s, &last, step, &carry);
        }
        v->sid_last = (int8_t)last;
    }
    if (step != 0) {
        v->sid_slew.delta = (uint16_t)(v->sid_slew.delta + v->sid_slew.mod);
        if (--v->sid_slew.count == 0) {
            v->sid_slew.count = v->sid_slew.speed;
            v->sid_slew.mod = (int16_t)-v->sid_slew.mod;
        }
    }
    sweep(&v->sid_step);
    sweep(&v->sid_growth);
}
