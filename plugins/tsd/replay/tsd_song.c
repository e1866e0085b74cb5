/* The song: position lists, patterns and instruments, stepped once per tick (200 Hz).
   Every offset in the data is relative to the "MS30" tag; every read goes through tune_byte,
   which reads 0 outside the file, and every loop over the data is bounded. */
#include "tsd_replay.h"
#include "tune_bytes.h"

/* Header offsets are counted from the "MS30" tag, not from the file start. */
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

/* One voice's play state, as offsets into the tune. entry is the current 6-byte list entry,
   pattern the read position in its pattern, and the two sequences come from the current
   instrument. */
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

static uint32_t instruments, instrument_count;
static uint8_t global_counter, global_speed, effect_divider;
static struct voice voices[TsdVoices];

/* The tune data from the "MS30" tag on; outside the file everything reads 0. */
static struct tune_bytes tune;

static uint8_t byte_at(uint32_t offset) {
    return tune_byte(&tune, offset, 0);
}

static uint16_t word_at(uint32_t offset) {
    return tune_word(&tune, offset);
}

static uint32_t long_at(uint32_t offset) {
    return tune_long(&tune, offset);
}

/* The period of every note 0-127, worked out at the start. */
static uint16_t periods[128];

/* Each octave shifts octave 0 right. Note 12 is 7644 >> 1 = 3822. Note 127 is octave 10, step 7,
   so 5102 >> 10 = 4. */
static void build_periods(void) {
    static const uint16_t octave0[12] = {7644, 7214, 6810, 6428, 6066, 5726,
                                         5404, 5102, 4814, 4544, 4290, 4048};
    uint8_t note = 0, octave, step;
    for (octave = 0; note < 128; ++octave)
        for (step = 0; step < 12 && note < 128; ++step, ++note)
            periods[note] = (uint16_t)(octave0[step] >> octave);
}

uint16_t note_period(uint8_t note) {
    return periods[note & 0x7F];
}

/* Moves to the next entry of the voice's list (or to its loop target after the end). */
static void next_position(struct voice* v) {
    /* List entries are 6 bytes: a pattern offset, then a signed transpose at +5. A ListEnd long
       marks the voice ended and jumps to the target in the next long. That target is not checked
       again. */
    uint32_t pattern;
    v->entry += 6;
    if (long_at(v->entry) == ListEnd) {
        v->ended = 1;
        v->entry = long_at(v->entry + 4);
    }
    pattern = long_at(v->entry);
    /* A ListEnd pattern points at the end of the data, where every byte reads 0, so each row there
       ends at once. */
    v->pattern = pattern == ListEnd ? tune.length : pattern;
    v->transpose = (int8_t)byte_at(v->entry + 5);
}

static void load_instrument(struct voice* v, uint8_t number) {
    /* Only numbers 1 to instrument_count reach this, so instrument 1 begins 32 bytes past the
       table start. */
    const uint32_t r = instruments + InstrumentBytes * number;
    v->volume_sequence = long_at(r);
    v->note_sequence = long_at(r + 4);
    v->volume_step = v->note_step = 0;
    v->silent = 0;
    v->vibrato_speed = byte_at(r + 8);
    v->vibrato_depth = byte_at(r + 9);
    v->vibrato_delay = byte_at(r + 10);
    v->vibrato_later_speed = byte_at(r + 11);
    v->vibrato_later_depth = byte_at(r + 12);
    /* With no delay, the later vibrato applies from the start. */
    if (v->vibrato_delay == 0) {
        v->vibrato_speed = v->vibrato_later_speed;
        v->vibrato_depth = v->vibrato_later_depth;
    }
    v->vibrato_position = v->vibrato_falling = 0;
    v->vibrato_offset = 0;
    v->sweep_delay = byte_at(r + 13);
    v->width = word_at(r + 14);
    v->sweep_speed = word_at(r + 16);
    v->sweep_min = byte_at(r + 18);
    v->sweep_max = byte_at(r + 19);
    v->sweep_narrowing = byte_at(r + 20) != 0;
    v->sweep_start = byte_at(r + 21);
    /* width is 8.8 fixed point. The sweep's start value goes in the high byte, the only byte the
       synth reads. */
    if (v->sweep_delay == 0) v->width = (uint16_t)(v->sweep_start << 8);
}

/* Reads the events of one row. */
static void read_row(struct voice* v) {
    int events;
    /* A row is a run of commands ended by a note or a zero byte. The cap stops a pattern of
       nothing but commands from looping. */
    for (events = 0; events < MostEventsPerRow; ++events) {
        const uint8_t a = byte_at(v->pattern), b = byte_at(v->pattern + 1);
        v->pattern += 2;
        /* 0,0 is an empty row. 0 with any nonzero second byte is a note off, which also stops the
           slide. */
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
            /* The instrument number is the low 6 bits. A value of 0, or one above the count, keeps
               the current instrument. */
            if ((b & 0x3F) != 0 && (b & 0x3F) <= instrument_count) load_instrument(v, b & 0x3F);
            return;
        }
        /* Commands go by the low 3 bits. Command 4 moves to the next list entry, and reading goes
           on in that entry's pattern within the same row. */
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
    /* The delay counts effect steps. When it reaches 0, the later speed and depth take over. */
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
        /* The offset swings around the middle of the depth at half scale. With depth 8 and speed
           3, the position runs 3, 6, 8, 5, 2, 0, giving offsets -1, 1, 2, 0, -1, -2. */
        v->vibrato_offset = (int8_t)(((int)v->vibrato_position - v->vibrato_depth / 2) / 2);
    } else {
        v->vibrato_offset = 0;
    }
    /* The slide is in quarter periods (step_voice divides it by 4). A positive speed lowers the
       period, so the pitch rises. */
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
        /* A volume byte with bit 7 set repeats the last byte and holds the step where it is. A
           silent voice reads 0 and does not advance. */
        byte = byte_at(v->volume_sequence + v->volume_step);
        if (byte & VolumeHold)
            byte = v->volume_byte;
        else
            ++v->volume_step;
    }
    v->volume_byte = byte;
    {
        uint8_t c = byte_at(v->note_sequence + 2u * v->note_step);
        /* Only one jump is followed per tick, so a jump onto a jump holds for that tick instead of
           looping. NoteHold keeps the mode and value and does not advance. */
        if (c == NoteJump) {
            v->note_step = byte_at(v->note_sequence + 2u * v->note_step + 1);
            c = byte_at(v->note_sequence + 2u * v->note_step);
        }
        if (c != NoteHold && c != NoteJump) {
            v->note_mode = c;
            v->note_value = byte_at(v->note_sequence + 2u * v->note_step + 1);
            ++v->note_step;
        }
    }
    /* Bit 4 of the volume byte makes the sequence value an absolute note. Otherwise the value is
       added to the played note, wrapping in 8 bits. */
    note = byte & 0x10 ? v->note_value : (uint8_t)(v->note_value + v->played_note);
    /* Effects step once every effect_divider ticks. With 1, they step every tick. */
    if (--v->divider == 0) {
        v->divider = effect_divider;
        step_effects(v);
    }
    period = note_period(note) + v->slide / 4 + v->vibrato_offset;
    /* The mask keeps 13 bits, so a sum below 0 wraps to a high period instead of going negative. */
    s->period = (uint16_t)(period & 0x1FFF);
    /* For example, volume 12 with attenuation 5 gives 7. Attenuation at or above the volume gives
       0. */
    s->volume = (byte & 15) > v->attenuation ? (uint8_t)((byte & 15) - v->attenuation) : 0;
    /* The mode: the note sequence's waveform bits above, the volume byte's high nibble below. */
    s->waveform = (uint8_t)(v->note_mode << 4 | byte >> 4);
    s->width = (uint8_t)(v->width >> 8);
}

void song_start(uint32_t file) {
    /* Song offsets start after the 64 header bytes. The tune may reach at most the stack reserve
       below the RAM top. */
    const uint32_t start = file + TsdHeaderSize, ram_end = ReplayRamTop - ReplayStackReserve;
    int n;
    /* The file's length when the plug-in noted it, else the rest of RAM below the stack. */
    tune.data = (const uint8_t*)(uintptr_t)start;
    tune.length = replay_data_length > TsdHeaderSize ? replay_data_length - TsdHeaderSize : 0;
    if (start >= ram_end)
        tune.length = 0;
    else if (tune.length == 0 || tune.length > ram_end - start)
        tune.length = ram_end - start;
    instruments = long_at(HeaderInstruments);
    /* The header stores the count minus one. */
    instrument_count = long_at(HeaderInstrumentCount) + 1;
    global_counter = byte_at(HeaderGlobalCounter);
    global_speed = byte_at(HeaderGlobalSpeed);
    effect_divider = byte_at(HeaderEffectDivider);
    /* Effects step every tick when the header divider is 0. */
    if (effect_divider == 0) effect_divider = 1;
    song_ended = 0;
    build_periods();
    for (n = 0; n < TsdVoices; ++n) {
        struct voice* v = &voices[n];
        uint8_t* raw = (uint8_t*)v;
        unsigned i;
        for (i = 0; i < sizeof *v; ++i) raw[i] = 0;
        v->list = long_at(HeaderLists + 4u * n);
        /* Starting 6 bytes before the list lets next_position's first step land on entry 0. */
        v->entry = v->list - 6;
        v->silent = 1;
        v->attenuation = 0;
        /* Counters of 1 make the first tick read a row for every voice. */
        v->row_counter = v->row_speed = 1;
        v->divider = effect_divider;
        next_position(v);
        v->ended = long_at(v->list) == ListEnd; /* an empty list never reaches an end */
        sounds[n].period = 0;
        sounds[n].volume = 0;
    }
}

void song_tick(void) {
    int n;
    /* A row lasts global_speed × row_speed ticks. For example, speeds 3 and 2 give 6 ticks, 30 ms
       at 200 Hz. A speed of 0 acts as 1. */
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
    /* Sounds are worked out every tick, even between rows, so sequences and effects keep moving. */
    for (n = 0; n < TsdVoices; ++n) step_voice(&voices[n], &sounds[n]);
    /* song_ended stays set until the next song_start, even after the voices loop. */
    if (voices[0].ended && voices[1].ended && voices[2].ended) song_ended = 1;
}
