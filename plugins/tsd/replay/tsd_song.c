/* The song: position lists, patterns and instruments, stepped once per tick (200 Hz).
   Every offset in the data is relative to the "MS30" tag; every read goes through tune_byte,
   which reads 0 outside the file, and every loop over the data is bounded. */
#include "tsd_replay.h"

enum {
    HeaderInstruments = 0x04,
    HeaderInstrumentCount = 0x08,
    HeaderGlobalCounter = 0x0C,
    HeaderGlobalSpeed = 0x0D,
    HeaderEffectDivider = 0x0F,
    HeaderLists = 0x20,
    InstrumentBytes = 32,
    ListEnd = 0xFFFFFFFFu,
    MostEventsPerRow = 64, /* a row that never ends is cut here */
    NoteJump = 14,
    NoteHold = 15,
    VolumeHold = 0x80,
    AbsoluteNote = 0x01
};

struct voice {
    uint32_t list, entry, pattern;
    uint32_t volume_sequence, note_sequence;
    uint16_t volume_step, note_step;
    uint8_t volume_byte, note_mode, note_value;
    int8_t transpose;
    uint8_t row_counter, row_speed, attenuation, played_note;
    int8_t slide_speed;
    int16_t slide;
    uint8_t divider;
    /* vibrato */
    uint8_t vibrato_speed, vibrato_depth, vibrato_delay, vibrato_later_speed, vibrato_later_depth;
    uint8_t vibrato_position, vibrato_falling;
    int8_t vibrato_offset;
    /* pulse-width sweep */
    uint8_t sweep_delay, sweep_min, sweep_max, sweep_narrowing, sweep_start;
    uint16_t width, sweep_speed;
    uint8_t ended, silent;
};

struct tsd_sound sounds[TsdVoices];
uint8_t song_ended;

static const uint8_t* tune_data;
static uint32_t tune_length;
static uint32_t instruments, instrument_count;
static uint8_t global_counter, global_speed, effect_divider;
static struct voice voices[TsdVoices];

uint8_t tune_byte(uint32_t offset) {
    return offset < tune_length ? tune_data[offset] : 0;
}

uint16_t tune_word(uint32_t offset) {
    return (uint16_t)(tune_byte(offset) << 8 | tune_byte(offset + 1));
}

uint32_t tune_long(uint32_t offset) {
    return (uint32_t)tune_word(offset) << 16 | tune_word(offset + 2);
}

uint16_t note_period(uint8_t note) {
    static const uint16_t octave0[12] = {7644, 7214, 6810, 6428, 6066, 5726,
                                         5404, 5102, 4814, 4544, 4290, 4048};
    note &= 0x7F;
    return (uint16_t)(octave0[note % 12] >> (note / 12));
}

/* Moves to the next entry of the voice's list (or to its loop target after the end). */
static void next_position(struct voice* v) {
    uint32_t pattern;
    v->entry += 6;
    if (tune_long(v->entry) == ListEnd) {
        v->ended = 1;
        v->entry = tune_long(v->entry + 4);
    }
    pattern = tune_long(v->entry);
    v->pattern = pattern == ListEnd ? tune_length : pattern;
    v->transpose = (int8_t)tune_byte(v->entry + 5);
}

static void load_instrument(struct voice* v, uint8_t number) {
    const uint32_t r = instruments + InstrumentBytes * number;
    v->volume_sequence = tune_long(r);
    v->note_sequence = tune_long(r + 4);
    v->volume_step = v->note_step = 0;
    v->silent = 0;
    v->vibrato_speed = tune_byte(r + 8);
    v->vibrato_depth = tune_byte(r + 9);
    v->vibrato_delay = tune_byte(r + 10);
    v->vibrato_later_speed = tune_byte(r + 11);
    v->vibrato_later_depth = tune_byte(r + 12);
    if (v->vibrato_delay == 0) {
        v->vibrato_speed = v->vibrato_later_speed;
        v->vibrato_depth = v->vibrato_later_depth;
    }
    v->vibrato_position = v->vibrato_falling = 0;
    v->vibrato_offset = 0;
    v->sweep_delay = tune_byte(r + 13);
    v->width = tune_word(r + 14);
    v->sweep_speed = tune_word(r + 16);
    v->sweep_min = tune_byte(r + 18);
    v->sweep_max = tune_byte(r + 19);
    v->sweep_narrowing = tune_byte(r + 20) != 0;
    v->sweep_start = tune_byte(r + 21);
    if (v->sweep_delay == 0) v->width = (uint16_t)(v->sweep_start << 8);
}

/* Reads the events of one row. */
static void read_row(struct voice* v) {
    int events;
    for (events = 0; events < MostEventsPerRow; ++events) {
        const uint8_t a = tune_byte(v->pattern), b = tune_byte(v->pattern + 1);
        v->pattern += 2;
        if (a == 0) {
            if (b != 0) { /* note off */
                v->silent = 1;
                v->slide_speed = 0;
                v->slide = 0;
            }
            return;
        }
        if (a < 0x80) {
            v->played_note = (uint8_t)(a + v->transpose);
            v->slide_speed = 0;
            v->slide = 0;
            if ((b & 0x3F) != 0 && (b & 0x3F) <= instrument_count) load_instrument(v, b & 0x3F);
            return;
        }
        switch (a & 7) {
        case 0:
            v->row_speed = v->row_counter = b;
            break;
        case 1:
            v->attenuation = b < 15 ? (uint8_t)(15 - b) : 0;
            break;
        case 2:
            v->slide_speed = (int8_t)b;
            break;
        case 3:
            global_speed = global_counter = b;
            break;
        case 4:
            next_position(v);
            break;
        default:
            break;
        }
    }
}

static void step_effects(struct voice* v) {
    if (v->vibrato_delay != 0 && --v->vibrato_delay == 0) {
        v->vibrato_speed = v->vibrato_later_speed;
        v->vibrato_depth = v->vibrato_later_depth;
    }
    if (v->vibrato_depth != 0) {
        if (!v->vibrato_falling) {
            v->vibrato_position += v->vibrato_speed;
            if (v->vibrato_position >= v->vibrato_depth) {
                v->vibrato_position = v->vibrato_depth;
                v->vibrato_falling = 1;
            }
        } else if (v->vibrato_position > v->vibrato_speed) {
            v->vibrato_position -= v->vibrato_speed;
        } else {
            v->vibrato_position = 0;
            v->vibrato_falling = 0;
        }
        v->vibrato_offset = (int8_t)(((int)v->vibrato_position - v->vibrato_depth / 2) / 2);
    } else {
        v->vibrato_offset = 0;
    }
    if (v->slide_speed != 0) v->slide -= v->slide_speed;
    if (v->sweep_delay != 0) {
        if (--v->sweep_delay == 0) v->width = (uint16_t)(v->sweep_start << 8);
    } else if (v->sweep_min != v->sweep_max) {
        const uint16_t low = (uint16_t)(v->sweep_min << 8), high = (uint16_t)(v->sweep_max << 8);
        if (v->sweep_narrowing) {
            if (v->width <= low + v->sweep_speed) {
                v->width = low;
                v->sweep_narrowing = 0;
            } else {
                v->width -= v->sweep_speed;
            }
        } else if (v->width + (uint32_t)v->sweep_speed >= high) {
            v->width = high;
            v->sweep_narrowing = 1;
        } else {
            v->width += v->sweep_speed;
        }
    }
}

static void step_voice(struct voice* v, struct tsd_sound* s) {
    uint8_t byte, note;
    int32_t period;
    if (v->silent) {
        byte = 0;
    } else {
        byte = tune_byte(v->volume_sequence + v->volume_step);
        if (byte & VolumeHold)
            byte = v->volume_byte;
        else
            ++v->volume_step;
    }
    v->volume_byte = byte;
    {
        uint8_t c = tune_byte(v->note_sequence + 2u * v->note_step);
        if (c == NoteJump) {
            v->note_step = tune_byte(v->note_sequence + 2u * v->note_step + 1);
            c = tune_byte(v->note_sequence + 2u * v->note_step);
        }
        if (c != NoteHold && c != NoteJump) {
            v->note_mode = c;
            v->note_value = tune_byte(v->note_sequence + 2u * v->note_step + 1);
            ++v->note_step;
        }
    }
    note = byte & 0x10 ? v->note_value : (uint8_t)(v->note_value + v->played_note);
    if (--v->divider == 0) {
        v->divider = effect_divider;
        step_effects(v);
    }
    period = note_period(note) + v->slide / 4 + v->vibrato_offset;
    s->period = (uint16_t)(period & 0x1FFF);
    s->volume = (byte & 15) > v->attenuation ? (uint8_t)((byte & 15) - v->attenuation) : 0;
    s->waveform = (uint8_t)(v->note_mode << 4);
    s->width = (uint8_t)(v->width >> 8);
}

void song_start(uint32_t tune) {
    int n;
    tune_data = (const uint8_t*)(uintptr_t)(tune + TsdHeaderSize);
    tune_length = replay_data_length > TsdHeaderSize ? replay_data_length - TsdHeaderSize : 0;
    if (tune_length == 0 || tune + TsdHeaderSize + tune_length > ReplayRamTop - ReplayStackReserve)
        tune_length = ReplayRamTop - ReplayStackReserve > tune + TsdHeaderSize
                          ? ReplayRamTop - ReplayStackReserve - (tune + TsdHeaderSize)
                          : 0;
    instruments = tune_long(HeaderInstruments);
    instrument_count = tune_long(HeaderInstrumentCount) + 1;
    global_counter = tune_byte(HeaderGlobalCounter);
    global_speed = tune_byte(HeaderGlobalSpeed);
    effect_divider = tune_byte(HeaderEffectDivider);
    if (effect_divider == 0) effect_divider = 1;
    song_ended = 0;
    for (n = 0; n < TsdVoices; ++n) {
        struct voice* v = &voices[n];
        uint8_t* raw = (uint8_t*)v;
        unsigned i;
        for (i = 0; i < sizeof *v; ++i) raw[i] = 0;
        v->list = tune_long(HeaderLists + 4u * n);
        v->entry = v->list - 6;
        v->silent = 1;
        v->attenuation = 0;
        v->row_counter = v->row_speed = 1;
        v->divider = effect_divider;
        next_position(v);
        v->ended = tune_long(v->list) == ListEnd; /* an empty list never reaches an end */
        sounds[n].period = 0;
        sounds[n].volume = 0;
    }
}

void song_tick(void) {
    int n;
    if (global_counter <= 1) {
        global_counter = global_speed;
        for (n = 0; n < TsdVoices; ++n) {
            struct voice* v = &voices[n];
            if (v->row_counter <= 1) {
                v->row_counter = v->row_speed;
                read_row(v);
            } else {
                --v->row_counter;
            }
        }
    } else {
        --global_counter;
    }
    for (n = 0; n < TsdVoices; ++n) step_voice(&voices[n], &sounds[n]);
    if (voices[0].ended && voices[1].ended && voices[2].ended) song_ended = 1;
}
