/* Random play in our TFMX routine: an arpeggiator that takes note offsets from the bytes of
   another macro, one every `speed` ticks, and in mode bit 0 jumps about them at random (within
   a mask) and leaves some notes out. Mode bit 1 echoes the voice on the next one at 5/8 of its
   volume, mode bit 2 plays every note. A note byte with bit 7 lets a waiting Wait go on. The
   random source is our own generator: the original's (the raster position) is not one to
   follow. */
#include "tfmx_state.h"

enum { Armed = 1, Running = -1 };

static uint16_t seed;

void random_reset(void) {
    seed = 0x4335;
}

static uint16_t random_word(void) {
    seed = (uint16_t)(seed * 25173u + 13849u);
    return seed;
}

static void jump(struct voice* v) {
    v->rnd_pos = (uint16_t)((random_word() & 0xFF) & v->rnd_mask);
}

static void release_wait(struct voice* v) {
    if (v->rnd_note & 0x80) v->rnd_block_wait = 0;
}

static void echo(int voice) {
    struct voice* v = &voices[voice];
    struct voice* next = &voices[(voice + 1) & 3];
    if (!(v->rnd_mode & 2) || v->rnd_speed * 3 / 8 != v->rnd_count) return;
    next->volume = (int16_t)(v->volume * 5 / 8);
    if (next->period != v->period) {
        next->period = next->output = v->period;
        release_wait(v);
    }
}

void random_start(int voice, uint8_t macro, uint8_t speed, uint8_t mode) {
    struct voice* v = &voices[voice];
    v->rnd_macro = macro;
    v->rnd_speed = (int8_t)speed;
    v->rnd_mode = mode;
    v->rnd_count = 1;
    v->rnd_flag = Armed;
    v->rnd_block_wait = 1;
    random_tick(voice);
}

void random_tick(int voice) {
    struct voice* v = &voices[voice];
    uint8_t aa;
    int note;
    uint16_t period;
    if (v->rnd_flag == 0) return;
    if (v->rnd_flag == Armed) {
        v->rnd_at = macro_offset(v->rnd_macro);
        v->rnd_pos = 0;
        v->rnd_flag = Running;
        if (v->rnd_mode & 1) jump(v);
    }
    if (--v->rnd_count != 0) {
        echo(voice);
        return;
    }
    v->rnd_count = v->rnd_speed;
    aa = v->rnd_at != 0 ? mdat_byte(v->rnd_at + v->rnd_pos) : 0;
    if (aa == 0) { /* the end of the offsets: from the first again */
        if (v->rnd_pos == 0) return;
        v->rnd_pos = 0;
        aa = mdat_byte(v->rnd_at);
        if (aa == 0) return;
    }
    v->rnd_note = aa;
    note = (v->note + (int8_t)aa) & 0x3F;
    if (note == 0) {
        jump(v);
        return;
    }
    period = note_period(note, v->detune);
    if (!(v->rnd_mode & 1)) {
        v->period = period;
        if (v->porta_speed != 0) return;
        v->output = period;
        release_wait(v);
        ++v->rnd_pos;
        return;
    }
    if ((v->rnd_mode & 4) || (v->rnd_pos & 3) || (random_word() & 0xFF) > 16) {
        release_wait(v);
        v->period = period;
        if (v->porta_speed == 0) v->output = period;
    }
    ++v->rnd_pos;
    if ((aa & 0x40) && (random_word() >> 8) > 6) jump(v);
}
