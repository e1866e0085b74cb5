/* The effects of our TFMX routine, run for every voice on every tick after its macro: the
   AddBegin sweep, vibrato, portamento, the volume envelope and the master fade; and the
   period of a note. */
#include "tfmx_state.h"

/* Periods of notes -13..63 (index note + 13). The table's quirks (the repeated 0x0A02, the
   octave that starts again above note 47) are the format's own. */
static const uint16_t periods[77] = {
    0x0D5C, 0x0C9C, 0x0BE8, 0x0B3C, 0x0A9A, 0x0A02, 0x0A02, 0x0972, 0x08EA, 0x086A, 0x07F2, 0x0780, 0x0718,
    0x06AE, 0x064E, 0x05F4, 0x059E, 0x054D, 0x0501, 0x04B9, 0x0475, 0x0435, 0x03F9, 0x03C0, 0x038C, 0x0358,
    0x032A, 0x02FC, 0x02D0, 0x02A8, 0x0282, 0x025E, 0x023B, 0x021B, 0x01FD, 0x01E0, 0x01C6, 0x01AC, 0x0194,
    0x017D, 0x0168, 0x0154, 0x0140, 0x012F, 0x011E, 0x010E, 0x00FE, 0x00F0, 0x00E3, 0x00D6, 0x00CA, 0x00BF,
    0x00B4, 0x00AA, 0x00A0, 0x0097, 0x008F, 0x0087, 0x007F, 0x0078, 0x0071, 0x00D6, 0x00CA, 0x00BF, 0x00B4,
    0x00AA, 0x00A0, 0x0097, 0x008F, 0x0087, 0x007F, 0x0078, 0x0071, 0x00D6, 0x00CA, 0x00BF, 0x00B4};

/* Notes from 0 up wrap modulo 64 and notes below -13 clamp to -13, so note + 13 stays within
   0..76. Outside v1, finetune scales the period by (256 + finetune) / 256. For example, 0x0358
   (856) with finetune 16 gives 856 * 272 >> 8 = 909, and a finetune of -256 or below gives 0. */
uint16_t note_period(int note, int finetune) {
    int32_t period;
    if (note >= 0)
        note &= 0x3F;
    else if (note < -13)
        note = -13;
    period = periods[note + 13];
    if (song.v1) {
        period += finetune;
        if (period < 0) period = 0;
        if (period > 0xFFFF) period = 0xFFFF;
    } else if (finetune != 0) {
        const int32_t scale = 256 + finetune;
        period = scale > 0 ? (period * scale) >> 8 : 0;
        if (period > 0xFFFF) period = 0xFFFF;
    }
    return (uint16_t)period;
}

void vibrato_start(int voice, uint8_t time, int8_t intensity) {
    struct voice* v = &voices[voice];
    v->vib_time = time;
    /* Starting the count at half the time centres the vibrato on the base period. It moves one way
       for time/2 ticks, then swings each way for a full time. */
    v->vib_count = (uint8_t)(time >> 1);
    v->vib_intensity = intensity;
    /* While a portamento runs it owns output, so delta and output are left alone. */
    if (v->porta_speed == 0) {
        v->vib_delta = 0;
        v->output = v->period;
    }
}

void envelope_start(int voice, uint8_t speed, uint8_t count, uint8_t target) {
    struct voice* v = &voices[voice];
    v->env_speed = speed;
    /* env_flag is both the reload count and the on switch, so a count of 0 leaves the envelope
       off. */
    v->env_flag = v->env_count = count;
    v->env_target = target;
}

void fade_start(uint8_t speed, uint8_t target) {
    /* A running fade is never replaced. A speed of 0, or a target already reached, sets the volume
       at once. */
    if (fade.delta != 0) return;
    fade.target = target > 64 ? 64 : target;
    if (speed == 0 || fade.target == fade.volume) {
        fade.volume = fade.target;
        return;
    }
    fade.speed = fade.count = speed;
    fade.delta = fade.target > fade.volume ? 1 : -1;
}

static void fade_step(void) {
    /* Example: at speed 2 from 64 toward 0, the second call steps the volume to 63 and reloads the
       count. The fade ends when the volume meets the target. */
    if (fade.delta == 0 || --fade.count != 0) return;
    fade.count = fade.speed;
    fade.volume = (int16_t)(fade.volume + fade.delta);
    if (fade.volume == fade.target) fade.delta = 0;
}

static void add_begin(int voice) {
    struct voice* v = &voices[voice];
    /* A begin_reload of 0 turns the sweep off. Otherwise each call moves the start by begin_delta,
       clamped at 0, and the direction reverses every begin_reload calls. */
    if (v->begin_reload == 0) return;
    v->start += v->begin_delta;
    if (v->start < 0) v->start = 0;
    if (v->sid_bytes != 0)
        v->sid_source = v->start;
    else
        channel_set(voice, v->start, v->dma_words);
    if (--v->begin_count == 0) {
        v->begin_count = v->begin_reload;
        v->begin_delta = -v->begin_delta;
    }
}

static void vibrato(struct voice* v) {
    if (v->vib_time == 0) return;
    v->vib_delta = (int16_t)(v->vib_delta + v->vib_intensity);
    if (v->porta_speed == 0) {
        /* Outside v1, the delta scales the period by (0x800 + delta) / 0x800: delta 16 on period
           856 gives 2064 * 856 >> 11 = 862. */
        const int32_t out = song.v1 ? (int32_t)v->period + v->vib_delta
                                    : ((0x800 + (int32_t)v->vib_delta) * (int32_t)v->period) >> 11;
        v->output = (uint16_t)(out < 0 ? 0 : out > 0xFFFF ? 0xFFFF : out);
    }
    if (--v->vib_count == 0) {
        v->vib_count = v->vib_time;
        v->vib_intensity = (int8_t)-v->vib_intensity;
    }
}

static void portamento(struct voice* v) {
    uint32_t current = v->porta_period;
    const uint32_t target = v->period;
    if (v->porta_speed == 0 || --v->porta_wait != 0) return;
    v->porta_wait = v->porta_rate;
    if (current == 0) {
        current = target;
    } else if (current < target) {
        const uint32_t next = song.v1 ? current + v->porta_speed : (current * (256u + v->porta_speed)) >> 8;
        /* A ratio step can be too small to move a short period (100 * 257 >> 8 is still 100). In
           that case the period moves by 1, so the slide still reaches its target. */
        current = next > current ? next : current + 1;
        if (current >= target) current = target;
    } else if (current > target) {
        const uint32_t next = song.v1 ? (current > v->porta_speed ? current - v->porta_speed : 0)
                              : v->porta_speed >= 256 ? 0
                                                      : (current * (256u - v->porta_speed)) >> 8;
        current = next < current ? next : current - 1;
        if (current <= target) current = target;
    }
    /* Reaching the target clears porta_speed, which lets vibrato write output again. */
    if (current == target) v->porta_speed = 0;
    v->porta_period = (uint16_t)current;
    v->output = (uint16_t)(current & 0x7FF);
}

static void envelope(struct voice* v) {
    if (v->env_flag == 0) return;
    /* env_count is the wait between steps. Each step moves the volume by env_speed toward the
       target and switches the envelope off once it lands there. */
    if (v->env_count > 0) {
        --v->env_count;
        return;
    }
    v->env_count = v->env_flag;
    if (v->volume < v->env_target) {
        v->volume = (int16_t)(v->volume + v->env_speed);
        if (v->volume >= v->env_target) v->volume = v->env_target, v->env_flag = 0;
    } else {
        v->volume = (int16_t)(v->volume - v->env_speed);
        if (v->volume <= v->env_target) v->volume = v->env_target, v->env_flag = 0;
    }
}

void effects_tick(int voice) {
    struct voice* v = &voices[voice];
    /* skip_effects holds the effects off for one call only. random_tick runs on every call, but
       the fade counts down only on calls for voices 0 to 3. */
    if (v->skip_effects) {
        v->skip_effects = 0;
    } else {
        add_begin(voice);
        synth_tick(voice);
        vibrato(v);
        portamento(v);
        envelope(v);
    }
    random_tick(voice);
    if (voice < 4) fade_step();
}

void voice_output(int voice) {
    const struct voice* v = &voices[voice];
    /* An output of 0 leaves the channel's period as it was; the volume is written on every call. */
    if (v->output != 0) channel_period(voice, v->output);
    channel_volume(voice, v->volume);
}
