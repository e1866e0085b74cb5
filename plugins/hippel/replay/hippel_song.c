/* The song: each voice walks the song's track steps, reading the pattern each step names
   (COSO: a stream of events with empty rows between them; plain TFMX: 32 rows of two bytes),
   and the tick runs the voices' instruments, writes the channels and then, when the speed
   counter runs out, reads the next row. Passing the song's last step reports the end and
   goes on from its first step; the stop command ends the tune. */
#include "hippel_amiga.h"

enum {
    Rows = 32,
    PatternBreak = 0x01,
    StepsPerRow = 4,  /* pattern ends a voice may pass in one row */
    BytesPerRow = 64, /* pattern bytes a voice may read in one row */
    DefaultSpeed = 3
};

static uint16_t first_step, last_step;
static uint8_t speed, speed_count, stopped;

static void report_end(void) {
    MAILBOX(EndFlagWord) = 1;
}

static void stop(void) {
    stopped = 1;
    report_end();
    channels_silence();
}

/* A step command: bit 7 set in the third byte (COSO), or the fourth byte (seven voices). */
static void step_command(struct hip_voice* v, uint8_t command, uint32_t entry) {
    switch (command >> 4) {
    case 0xF:
        v->volume_percent = (uint8_t)((command & 0x0F) == 0 ? 100 : (16 - (command & 0x0F)) * 6);
        break;
    case 0x8:
        stop();
        break;
    case 0xE:
        if (tune.voices == MaxVoices && (command & 0x0F) != 0) speed = command & 0x0F;
        break;
    case 0xD:
        if (tune.voices == MaxVoices) channels_rate((int8_t)byte_at(entry + 7, 0));
        break;
    default:
        break;
    }
}

static void take_step(struct hip_voice* v) {
    const uint32_t entry = tune.track + tune.step_bytes * (uint32_t)v->step;
    const uint32_t at = entry + tune.voice_bytes * (uint32_t)(v - voices);
    const uint8_t third = byte_at(at + 2, 0);
    v->pattern = pattern_at(byte_at(at, 0));
    v->position = 0;
    v->wait = 0;
    if (tune.coso)
        v->next_transpose = (int8_t)byte_at(at + 1, 0);
    else
        v->transpose = (int8_t)byte_at(at + 1, 0);
    if (tune.voices == MaxVoices) {
        v->sound_transpose = (int8_t)third;
        step_command(v, byte_at(at + 3, 0), entry);
    } else if (!tune.coso) {
        if (third == 0x80)
            stop();
        else
            v->sound_transpose = (int8_t)third;
    } else if (third & 0x80) {
        step_command(v, third, entry);
    } else {
        v->sound_transpose = (int8_t)third;
    }
}

static void next_step(struct hip_voice* v) {
    if (v->step >= last_step) {
        v->step = first_step;
        report_end();
    } else {
        ++v->step;
    }
    take_step(v);
}

/* One event: note, info and, when info asks for it, the portamento byte. */
static void event(struct hip_voice* v, uint8_t note, uint8_t info, uint8_t porta) {
    if ((note & 0x7F) == 0) return;
    if (tune.coso) v->transpose = v->next_transpose;
    v->note = note & 0x7F;
    v->porta_acc = 0;
    v->porta = (info & 0x20) ? (int8_t)porta : 0;
    if (!(note & 0x80))
        start_instrument(v, (uint32_t)(uint8_t)((info & 0x1F) + v->sound_transpose),
                         (info & 0x40) ? porta : -1);
}

static void coso_row(struct hip_voice* v) {
    int steps = StepsPerRow, bytes = BytesPerRow;
    if (v->wait != 0) {
        --v->wait;
        return;
    }
    while (bytes-- > 0) {
        const uint32_t at = v->pattern + v->position;
        uint8_t b, info;
        if (v->pattern == NONE) { /* a missing pattern: 32 empty rows */
            if (v->position == 0) {
                v->position = 1;
                v->wait = Rows - 1;
                return;
            }
            b = 0xFF;
        } else {
            b = byte_at(at, 0xFF);
        }
        if (b == 0xFF) {
            if (steps-- == 0 || stopped) return;
            next_step(v);
            continue;
        }
        if (b == 0xFE || b == 0xFD) {
            v->skip = byte_at(at + 1, 0);
            v->position += 2;
            if (b == 0xFE) continue;
            v->wait = v->skip;
            return;
        }
        info = byte_at(at + 1, 0);
        v->position += 2;
        if (info & 0xE0) ++v->position;
        event(v, b, info, byte_at(at + 2, 0));
        v->wait = v->skip;
        return;
    }
}

static void tfmx_row(struct hip_voice* v) {
    int steps = StepsPerRow;
    while (v->position >= Rows ||
           (v->pattern != NONE && (byte_at(v->pattern + 2 * v->position, 0) & 0x7F) == PatternBreak)) {
        if (steps-- == 0 || stopped) return;
        next_step(v);
    }
    if (v->pattern != NONE) {
        const uint32_t row = v->pattern + 2 * v->position;
        /* The portamento byte is the info byte of the row before, in the same pattern. */
        const uint8_t porta = byte_at(v->pattern + 2 * ((v->position - 1) & (Rows - 1)) + 1, 0);
        event(v, byte_at(row, 0), byte_at(row + 1, 0), porta);
    }
    ++v->position;
}

int song_start(uint32_t subtune) {
    uint32_t entry, i;
    stopped = 0;
    if (subtune == 0 || subtune > tune.songs) return 0;
    entry = tune.song_table + tune.song_bytes * (subtune - 1);
    first_step = word_at(entry);
    last_step = word_at(entry + 2);
    if (last_step >= tune.steps) last_step = (uint16_t)(tune.steps - 1);
    if (first_step > last_step) return 0;
    speed = (uint8_t)word_at(entry + tune.song_bytes - 2);
    if (speed == 0) speed = DefaultSpeed;
    speed_count = 1;
    tick = 0;
    channels_reset(byte_at(tune.track + 1, 0), (int8_t)byte_at(tune.track + 2, 0));
    for (i = 0; i < MaxVoices; ++i) voice_reset(&voices[i]);
    for (i = 0; i < tune.voices; ++i) {
        voices[i].step = first_step;
        take_step(&voices[i]);
    }
    return !stopped;
}

void song_tick(void) {
    uint16_t periods[MaxVoices], volumes[MaxVoices];
    int i;
    if (stopped) return;
    ++tick;
    for (i = 0; i < tune.voices; ++i) {
        struct hip_voice* v = &voices[i];
        run_sound(v);
        run_volume(v);
        periods[i] = voice_period(v);
        volumes[i] = voice_volume(v);
    }
    channels_commit(periods, volumes);
    if (--speed_count != 0) return;
    speed_count = speed;
    for (i = 0; i < tune.voices && !stopped; ++i) {
        if (tune.coso)
            coso_row(&voices[i]);
        else
            tfmx_row(&voices[i]);
    }
}
