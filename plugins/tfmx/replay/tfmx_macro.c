/* The macros of our TFMX routine: the sound programs a note starts on its voice. Each tick a
   voice runs its macro's commands until one of them ends the tick, at most CommandsPerTick. */
#include "tfmx_state.h"

enum { Continue = 0, EndTick = 1 };

void note_on(int voice, int8_t note, uint8_t macro, uint8_t volume, int8_t detune) {
    struct voice* v = &voices[voice];
    v->detune = detune;
    v->note_volume = volume;
    v->previous_note = v->note;
    v->note = note;
    v->key_up = 0;
    v->macro = macro_offset(macro);
    v->running = v->macro != 0;
    v->trigger = v->running;
}

void portamento_note(int voice, int8_t note, uint8_t rate, uint8_t speed) {
    struct voice* v = &voices[voice];
    v->porta_rate = rate;
    v->porta_wait = 1;
    if (v->porta_speed == 0) v->porta_period = v->output;
    v->porta_speed = speed;
    v->note = note;
    v->period = note_period(note, v->detune);
}

static void set_period(struct voice* v, uint16_t period) {
    v->period = period;
    if (v->porta_speed == 0) v->output = period;
}

static void stop_effects(struct voice* v) {
    v->begin_reload = 0;
    v->env_flag = 0;
    v->vib_time = 0;
    v->porta_speed = 0;
}

static int16_t add_volume(const struct voice* v, uint8_t add) {
    const int16_t volume = (int16_t)(3 * v->note_volume + add);
    return volume > 64 ? 64 : volume;
}

/* Jump back count times (0: for ever); Continue either way. */
static void loop(struct voice* v, uint8_t count, uint16_t step) {
    if (v->loop == UNLOCKED) {
        if (count != 0) v->loop = (uint16_t)(count - 1);
        v->step = step;
    } else if (v->loop == 0) {
        v->loop = UNLOCKED;
        ++v->step;
    } else {
        --v->loop;
        v->step = step;
    }
}

static void go_to(struct voice* v, uint8_t macro, uint16_t step) {
    v->macro = macro_offset(macro);
    v->step = step;
    v->loop = UNLOCKED;
    if (v->macro == 0) v->running = 0;
}

/* A command that ends the tick, unless a delayed DMA-off ended the one before. */
static int end_tick(struct voice* v) {
    if (!v->extra_wait) return EndTick;
    v->extra_wait = 0;
    return Continue;
}

static uint32_t dma_wait_clocks(const struct voice* v, uint16_t blocks) {
    const uint32_t block = (uint32_t)v->dma_words * v->output; /* half a block in colour clocks */
    const uint32_t count = (uint32_t)blocks + 1;
    if (block == 0) return 0;
    if (block > 0x7FFFFFFFu / count) return 0xFFFFFFFFu;
    return 2 * block * count;
}

/* Runs the command at the voice's step; the step moves on unless the command moved it. */
static int command(int voice) {
    struct voice* v = &voices[voice];
    const uint32_t at = v->macro + 4 * (uint32_t)v->step;
    const uint8_t* p = song.mdat + at;
    uint8_t c, x, y, z;
    uint16_t yz;
    uint32_t xyz;
    if (at + 4 > song.mdat_length) {
        v->running = 0;
        return EndTick;
    }
    c = p[0] & 0x3F, x = p[1], y = p[2], z = p[3];
    yz = (uint16_t)(y << 8 | z);
    xyz = (uint32_t)x << 16 | yz;
    ++v->step;
    if (song.v1 && c > 0x19) return Continue; /* the first version has no more */
    switch (c) {
    case 0x00: /* DMA off and reset */
        stop_effects(v);
        synth_stop(v);
        v->rnd_flag = 0;
        /* fall through */
    case 0x13: /* DMA off */
        if (y != 0 || z != 0) {
            v->volume = y != 0 ? z : add_volume(v, z);
            if (v->volume > 64) v->volume = 64;
            channel_volume(voice, v->volume);
        }
        if (x == 0) {
            channel_dma_off(voice);
            return Continue;
        }
        v->dma_off_pending = 1;
        v->extra_wait = !song.v1;
        return EndTick;
    case 0x01: /* DMA on (the first version: at once); with x, the effects of this tick first */
        if (song.v1)
            channels_dma_on((uint16_t)(1u << voice));
        else
            request_dma_on(voice);
        if (x != 0) v->skip_effects = 0;
        return Continue;
    case 0x02: /* SetBegin */
        v->start = (int32_t)xyz;
        v->begin_reload = 0;
        channel_set(voice, v->start, v->dma_words);
        return Continue;
    case 0x03: /* SetLen */
        v->length = yz;
        channel_set(voice, v->dma_start, yz);
        return Continue;
    case 0x04: /* Wait; with x bit 0, until random play lets it go on */
        if (x & 1) {
            if (!v->rnd_block_wait) {
                v->rnd_block_wait = 1;
                return Continue;
            }
            --v->step;
            return EndTick;
        }
        if (v->extra_wait) {
            v->extra_wait = 0;
            if (yz == 0) return Continue;
            v->wait = (uint16_t)(yz - 1);
            return EndTick;
        }
        v->wait = yz;
        return EndTick;
    case 0x10: /* LoopKeyUp */
        if (v->key_up) return Continue;
        /* fall through */
    case 0x05: /* Loop */
        --v->step;
        loop(v, x, yz);
        return Continue;
    case 0x15: /* GoSub */
        v->saved_macro = v->macro;
        v->saved_step = v->step;
        /* fall through */
    case 0x06: /* Cont */
        go_to(v, x, yz);
        return v->running ? Continue : EndTick;
    case 0x07: /* Stop */
        v->running = 0;
        return EndTick;
    case 0x08: /* AddNote */
        set_period(v, note_period(v->note + (int8_t)x, v->detune + (int16_t)yz));
        return end_tick(v);
    case 0x09: /* SetNote; the first version leaves the note's detune out */
        set_period(v, note_period((int8_t)x, (song.v1 ? 0 : v->detune) + (int16_t)yz));
        return end_tick(v);
    case 0x1F: /* SetPrevNote */
        set_period(v, note_period(v->previous_note + (int8_t)x, v->detune + (int16_t)yz));
        return end_tick(v);
    case 0x0A: /* Reset */
        stop_effects(v);
        return Continue;
    case 0x0B: /* Portamento; in the first version always from the present period */
        if (v->porta_speed == 0 || song.v1) v->porta_period = v->output;
        v->porta_rate = x;
        v->porta_wait = 1;
        v->porta_speed = yz;
        return Continue;
    case 0x0C: /* Vibrato */
        vibrato_start(voice, song.v1 ? x & 0xFE : x, (int8_t)z);
        return Continue;
    case 0x0D: /* AddVolume and note */
    case 0x0E: /* SetVolume; with $FE, the note transposed by x first, without the note's detune */
        if (y == 0xFE && !(song.v1 && c == 0x0D)) set_period(v, note_period(v->note + (int8_t)x, 0));
        v->volume = c == 0x0D ? add_volume(v, z) : (z > 64 ? 64 : z);
        return Continue;
    case 0x0F: /* Envelope */
        envelope_start(voice, x, y, z);
        return Continue;
    case 0x11: /* AddBegin: of the synthesis source while a wave is made */
        v->start += (int16_t)yz;
        if (v->start < 0) v->start = 0;
        v->begin_reload = v->begin_count = song.v1 ? 0 : x; /* a sweep from the second version on */
        v->begin_delta = (int16_t)yz;
        if (v->sid_bytes != 0)
            v->sid_source = v->start;
        else
            channel_set(voice, v->start, v->dma_words);
        return Continue;
    case 0x12: /* AddLen: of the synthesis source while a wave is made */
        v->length = (uint16_t)(v->length + (int16_t)yz);
        if (v->sid_bytes != 0)
            v->sid_mask = v->length;
        else
            channel_set(voice, v->dma_start, v->length);
        return Continue;
    case 0x14: /* WaitKeyUp */
        if (v->key_up) {
            v->key_wait = 0;
            return Continue;
        }
        --v->step;
        if (z == 0) return EndTick;
        if (v->key_wait == 0) {
            v->key_wait = z;
            return EndTick;
        }
        if (--v->key_wait != 0) return EndTick;
        ++v->step;
        return Continue;
    case 0x16: /* Return */
        v->macro = v->saved_macro;
        v->step = (uint16_t)(v->saved_step);
        if (v->macro == 0) v->running = 0;
        return v->running ? Continue : EndTick;
    case 0x17: /* SetPeriod */
        set_period(v, yz);
        return Continue;
    case 0x18: /* SampleLoop */
        v->start += (int32_t)xyz;
        v->length = (uint16_t)(v->length - (xyz >> 1));
        channel_sample(voice);
        return Continue;
    case 0x19: /* OneShot */
        v->start = 0;
        v->length = 1;
        v->begin_reload = 0;
        channel_sample(voice);
        return Continue;
    case 0x1A: /* WaitOnDMA */
        v->dma_clocks = dma_wait_clocks(v, yz);
        v->dma_waiting = v->dma_clocks != 0;
        return EndTick;
    case 0x1C: /* SplitKey */
        if (v->note > (int8_t)x) v->step = yz;
        return Continue;
    case 0x1D: /* SplitVolume */
        if (v->volume > x) v->step = yz;
        return Continue;
    case 0x21: /* PlayMacro on another voice */
        note_on(y & voice_mask(), v->note, x, v->note_volume, (int8_t)z);
        return Continue;
    case 0x22: /* synthesis */
    case 0x23:
    case 0x24:
    case 0x25:
    case 0x26:
    case 0x27:
    case 0x28:
    case 0x29:
        synth_command(voice, c, x, yz);
        return Continue;
    case 0x1B: /* RandomPlay */
        random_start(voice, x, y, z);
        return Continue;
    case 0x1E: /* RandomMask */
        v->rnd_mask = x;
        return Continue;
    case 0x20: /* Signal: a value for a game's own program; nothing here listens */
        return Continue;
    case 0x31: /* KeyUp on another voice */
        voices[y & voice_mask()].key_up = 1;
        return Continue;
    default:
        return Continue;
    }
}

void macro_tick(int voice) {
    struct voice* v = &voices[voice];
    int n;
    if (!v->running) return;
    if (v->trigger) {
        v->trigger = 0;
        v->step = 0;
        v->wait = 0;
        v->loop = UNLOCKED;
        v->dma_waiting = 0;
        v->key_wait = 0;
        v->extra_wait = 0;
        v->skip_effects = !song.v1;
    } else if (v->dma_waiting) {
        return;
    } else if (v->wait != 0) {
        --v->wait;
        return;
    }
    for (n = 0; n < CommandsPerTick && v->running; ++n)
        if (command(voice) == EndTick) return;
}
