/* Our Future Composer replay routine (SMOD = 1.0-1.3, FC14 = 1.4) for the 68000.

   init (+0/+4): A0 = the tune file. Reads the header, checks every block against the file and
   prepares the four voices. A file that is no tune is not played; its end is reported at once.
   play (+8): one 50 Hz tick. Writes EndFlagWord = 1 when a voice wraps to the first step of
   the track table (the tune then goes on from there).

   Every offset read from the file is checked against its length: reads past the end give the
   sequences' end command, and instrument, sequence, pattern and sample numbers beyond their
   tables give silence. Each loop over file data is bounded. */
#include "amiga_periods.h"
#include "fc_tables.h"
#include "tune_bytes.h"
#include "replay.h"

/* The tune may use memory only below the stack reserve, and replay_init clamps the file's length
   to this bound. */
#define MEMORY_END ((uint32_t)ReplayRamTop - ReplayStackReserve)
#define NONE 0xFFFFFFFFu

/* A 13-byte track step holds three bytes per voice (pattern, transpose, sound transpose) and a
   speed byte at +12. Patterns, frequency sequences and volume programs are 64-byte blocks, and a
   pattern is 32 two-byte rows. */
enum {
    Voices = 4,
    StepBytes = 13,
    Rows = 32,
    BlockBytes = 64,
    SampleSlots = 10,
    FileWaves = 80,
    PatternBreak = 0x49,
    SeqEnd = 0xE1,
    CommandsPerTick = 16,
    MinPeriod = 113
};

/* start and loop are absolute addresses as Paula reads them; words and loop_words count 16-bit
   words. */
struct sample {
    uint32_t start;
    uint16_t words;
    uint32_t loop;
    uint16_t loop_words;
};

struct voice {
    uint32_t pattern; /* file offset of the pattern, NONE: empty rows */
    uint16_t step;
    uint8_t row;
    int8_t transpose, sound_transpose;
    uint8_t note;
    /* volume program */
    uint32_t vol_block, vol_pos;
    uint8_t env_speed, env_count, vol_sustain, slide_time, slide_flag;
    int8_t slide_speed;
    int16_t volume;
    /* frequency sequence */
    uint32_t freq_block, freq_pos;
    uint8_t freq_sustain, freq_value;
    /* vibrato, portamento, pitch bend */
    uint8_t vib_speed, vib_depth, vib_delay, vib_down;
    int16_t vib_value;
    uint8_t porta, bend_time;
    int8_t bend_speed;
    int16_t pitch;
    uint8_t retrigger, playing;
    struct sample sound;
};

/* replay_play does nothing until replay_init sets ready. The low bit of tick gates pitch bends and
   1.4 portamento. */
static struct tune_bytes tune;
static uint8_t ready, fc14, speed, speed_count, tick;
static uint32_t steps, step_base, patterns, pattern_base, freq_count, freq_base, vol_count, vol_base;
static uint16_t max_period;
static struct sample samples[SampleSlots + FileWaves];
static struct voice voices[Voices];
/* set_silent points a sample here with a length of one word, so a silent voice still gives Paula a
   valid address. */
static const uint16_t silence[2];
static struct sample silent_sample;

/* True when [offset, offset + bytes) lies in the file. */
static int inside(uint32_t offset, uint32_t bytes) {
    /* offset is checked first so the subtraction cannot wrap: in a 100-byte file, offset
       0xFFFFFFF0 fails at once. */
    return offset <= tune.length && bytes <= tune.length - offset;
}
/* Blocks of size bytes at offset that the header's length gives and the file holds. */
static uint32_t block_count(uint32_t offset, uint32_t length, uint32_t size) {
    /* Steps at 180 with a header length of 1000 in a 300-byte file give (300 - 180) / 13 = 9, and
       the partial block is dropped. */
    if (offset > tune.length) return 0;
    if (length > tune.length - offset) length = tune.length - offset;
    return length / size;
}

static void set_silent(struct sample* s) {
    s->start = s->loop = (uint32_t)(uintptr_t)silence;
    s->words = s->loop_words = 1;
}

/* A sample of the file at offset, or silence when it does not fit. Its repeat is where the
   table puts it, as Paula plays it: also behind the sample (a 1.4 one-shot repeating the zero
   word after it), cut at the end of the file; a repeat that starts outside the file is silent. */
static void set_sample(struct sample* s, uint32_t offset, uint16_t words, uint16_t loop_bytes,
                       uint16_t loop_words) {
    /* The repeat offset is rounded down to even. A repeat that only partly fits is cut, so 20
       words at offset 990 of a 1000-byte file become 5. */
    uint32_t repeat;
    if (words == 0 || !inside(offset, (uint32_t)words * 2)) {
        set_silent(s);
        return;
    }
    s->start = (uint32_t)(uintptr_t)tune.data + offset;
    s->words = words;
    if (loop_words == 0) loop_words = 1;
    repeat = offset + (loop_bytes & ~1u);
    if (!inside(repeat, 2)) {
        s->loop = (uint32_t)(uintptr_t)silence;
        s->loop_words = 1;
        return;
    }
    if (!inside(repeat, (uint32_t)loop_words * 2)) loop_words = (uint16_t)((tune.length - repeat) / 2);
    s->loop = (uint32_t)(uintptr_t)tune.data + repeat;
    s->loop_words = loop_words;
}

static void read_samples(void) {
    /* The long at 32 locates the samples. Ten 6-byte entries from byte 40 give each sample's
       length in words, repeat offset in bytes and repeat length in words. The samples lie back to
       back, and in 1.4 files each non-empty one is followed by two bytes. */
    uint32_t offset = tune_long(&tune, 32);
    uint32_t i;
    for (i = 0; i < SampleSlots; ++i) {
        const uint32_t entry = 40 + 6 * i;
        const uint16_t words = tune_word(&tune, entry);
        set_sample(&samples[i], offset, words, tune_word(&tune, entry + 2), tune_word(&tune, entry + 4));
        /* A one-shot sample loops on a silent word. */
        if (samples[i].start != (uint32_t)(uintptr_t)silence) {
            /* This writes into the loaded file itself. A 1.0-1.3 sample's first word is zeroed,
               and a 1.4 sample's following word is zeroed unless it reads "SS". */
            uint8_t* data = (uint8_t*)(uintptr_t)samples[i].start;
            if (!fc14) {
                data[0] = data[1] = 0;
            } else if (inside(offset + (uint32_t)words * 2, 2) &&
                       !(data[words * 2] == 'S' && data[words * 2 + 1] == 'S')) {
                data[words * 2] = data[words * 2 + 1] = 0;
            }
        }
        offset += (uint32_t)words * 2;
        if (fc14 && words != 0) offset += 2;
    }
    if (fc14) {
        /* 1.4 wave lengths are one byte each, in words, at bytes 100-179, just ahead of the track
           at 180. The waves follow one another from the long at 36. */
        offset = tune_long(&tune, 36);
        for (i = 0; i < FileWaves; ++i) {
            const uint16_t words = tune_byte(&tune, 100 + i, 0);
            set_sample(&samples[SampleSlots + i], offset, words, 0, words);
            offset += (uint32_t)words * 2;
        }
    } else {
        for (i = 0; i < FileWaves; ++i) {
            struct sample* s = &samples[SampleSlots + i];
            if (i >= FcBuiltinWaveCount) {
                set_silent(s);
                continue;
            }
            s->start = s->loop = (uint32_t)(uintptr_t)(fc_builtin_waves + 16 * fc_builtin_wave_offsets[i]);
            s->words = s->loop_words = fc_builtin_wave_words[i];
        }
    }
}

/* Sub-sample y of the sample pack in slot x, or silence. */
static void pack_sample(struct sample* s, uint8_t x, uint8_t y) {
    /* A pack's data starts with "SSMP" and twenty 16-byte entries (320 bytes). Each entry holds a
       long offset counted from behind the entries, then words for length, repeat offset and repeat
       length. */
    const struct sample* slot = x < SampleSlots ? &samples[x] : 0;
    uint32_t pack, info;
    set_silent(s);
    if (!fc14 || slot == 0 || slot->start == (uint32_t)(uintptr_t)silence || y >= 20) return;
    pack = slot->start - (uint32_t)(uintptr_t)tune.data;
    if (tune_long(&tune, pack) != 0x53534D50ul) return; /* "SSMP" */
    info = pack + 4 + 16 * (uint32_t)y;
    set_sample(s, pack + 4 + 320 + tune_long(&tune, info), tune_word(&tune, info + 4),
               tune_word(&tune, info + 6), tune_word(&tune, info + 8));
}

static void take_step(struct voice* v, int first) {
    /* Voice 1 at step 2 of a 1.4 tune reads at 180 + 26 + 3 = 209. Only voice 0 reads the speed
       byte: 0 keeps the speed, except on the first step, where the speed becomes 3. */
    const uint32_t entry = step_base + StepBytes * (uint32_t)v->step;
    const uint32_t at = entry + 3 * (uint32_t)(v - voices);
    const uint8_t pattern = tune_byte(&tune, at, 0);
    v->pattern = pattern < patterns ? pattern_base + BlockBytes * (uint32_t)pattern : NONE;
    v->transpose = (int8_t)tune_byte(&tune, at + 1, 0);
    v->sound_transpose = (int8_t)tune_byte(&tune, at + 2, 0);
    v->row = 0;
    if (v == voices) {
        const uint8_t s = tune_byte(&tune, entry + 12, 0);
        if (s != 0)
            speed = speed_count = s;
        else if (first)
            speed = speed_count = 3;
    }
}

static void start_instrument(struct voice* v, uint8_t number) {
    /* Volume block: byte 0 is the envelope speed (0 taken as 1), byte 1 the frequency sequence,
       bytes 2-4 vibrato speed, depth and delay, and the program starts at byte 5. An instrument
       past the table stays at volume 0. */
    uint8_t freq;
    v->slide_time = 0;
    v->vol_sustain = 0;
    v->freq_sustain = 0;
    v->freq_value = 0;
    if (number >= vol_count) {
        v->vol_block = v->vol_pos = v->freq_block = v->freq_pos = NONE;
        v->env_speed = v->env_count = 1;
        v->vib_speed = v->vib_depth = v->vib_delay = 0;
        v->vib_value = 0;
        v->volume = 0;
        return;
    }
    v->vol_block = vol_base + BlockBytes * (uint32_t)number;
    v->vol_pos = v->vol_block + 5;
    v->env_speed = v->env_count = tune_byte(&tune, v->vol_block, 1) ? tune_byte(&tune, v->vol_block, 1) : 1;
    freq = tune_byte(&tune, v->vol_block + 1, 0);
    v->freq_block = v->freq_pos = freq < freq_count ? freq_base + BlockBytes * (uint32_t)freq : NONE;
    v->vib_speed = tune_byte(&tune, v->vol_block + 2, 0);
    v->vib_depth = tune_byte(&tune, v->vol_block + 3, 0);
    v->vib_value = v->vib_depth;
    v->vib_down = 1;
    v->vib_delay = tune_byte(&tune, v->vol_block + 4, 0);
}

static void next_row(struct voice* v) {
    /* A pattern ends after 32 rows or, in 1.4 tunes, at a PatternBreak note. Wrapping past the
       last step sets EndFlagWord and goes on from step 0. A NONE pattern reads as empty rows. */
    const uint16_t bit = (uint16_t)(1u << (v - voices));
    uint8_t note, info;
    if (v->row >= Rows || (fc14 && v->pattern != NONE &&
                           (tune_byte(&tune, v->pattern + 2 * v->row, 0) & 0x7F) == PatternBreak)) {
        if (++v->step >= steps) {
            v->step = 0;
            MAILBOX(EndFlagWord) = 1;
        }
        take_step(v, 0);
    }
    note = v->pattern != NONE ? tune_byte(&tune, v->pattern + 2 * v->row, 0) & 0x7F : 0;
    info = v->pattern != NONE ? tune_byte(&tune, v->pattern + 2 * v->row + 1, 0) : 0;
    if (note != 0 && note != PatternBreak) {
        v->pitch = 0;
        v->porta = 0;
        /* The channel's bit written without the set bit stops its DMA. playing stays 0, and the
           volume with it, until the sequence retriggers. */
        PAULA_DMACON = bit;
        v->playing = 0;
        v->note = note;
        /* The instrument is info's low six bits plus the sound transpose, wrapped to 0-63: info
           0x05 with transpose -2 gives 3. Bit 7 of info takes the portamento from the next row's
           info byte. */
        start_instrument(v, (uint8_t)(((info & 0x3F) + v->sound_transpose) & 0x3F));
    }
    if (info & 0x40) v->porta = 0;
    if (info & 0x80) v->porta = tune_byte(&tune, v->pattern + 2 * v->row + 3, 0) & 0x3F;
    ++v->row;
}

static void retrigger(struct voice* v, const struct sample* s) {
    /* Only the attack part is loaded here; replay_play starts the marked channels and then writes
       the repeat part. The volume program restarts with env_count 1, so the next run_volume reads
       it. */
    const int channel = (int)(v - voices);
    PAULA_DMACON = (uint16_t)(1u << channel);
    v->sound = *s;
    PAULA_AUD_LC(channel) = s->start;
    PAULA_AUD_LEN(channel) = s->words;
    v->retrigger = 1;
    v->playing = 1;
    v->vol_pos = v->vol_block == NONE ? NONE : v->vol_block + 5;
    v->env_count = 1;
}

static uint8_t freq_byte(const struct voice* v, uint32_t offset) {
    /* A voice with no sequence, or a read past the file, gives SeqEnd, which stops the sequence. */
    return v->freq_block == NONE ? SeqEnd : tune_byte(&tune, offset, SeqEnd);
}

/* Runs the frequency sequence until it gives a transpose byte, ends or waits. */
static void run_freq_sequence(struct voice* v) {
    /* Bytes below 0xE0 are transposes and end the tick. E0 and E7 jump without ending it, and the
       budget stops a block that jumps onto itself. Unknown bytes return without advancing, so they
       hold the sequence in place. */
    int budget = CommandsPerTick;
    if (v->freq_sustain != 0) {
        --v->freq_sustain;
        return;
    }
    while (budget-- > 0) {
        const uint32_t at = v->freq_pos;
        const uint8_t c = freq_byte(v, at);
        const uint8_t x = freq_byte(v, at + 1), y = freq_byte(v, at + 2);
        if (c < 0xE0) {
            v->freq_value = c;
            ++v->freq_pos;
            return;
        }
        switch (c) {
        case 0xE0:
            v->freq_pos = v->freq_block + (x & 0x3F);
            break;
        case 0xE2:
            retrigger(v, x < SampleSlots + FileWaves ? &samples[x] : &silent_sample);
            v->freq_pos += 2;
            break;
        case 0xE3:
            v->vib_speed = x;
            v->vib_depth = y;
            v->freq_pos += 3;
            break;
        case 0xE4:
            if (v->playing && x < SampleSlots + FileWaves) {
                const int channel = (int)(v - voices);
                v->sound = samples[x];
                PAULA_AUD_LC(channel) = samples[x].loop;
                PAULA_AUD_LEN(channel) = samples[x].loop_words;
            }
            v->freq_pos += 2;
            break;
        case 0xE7:
            v->freq_block = v->freq_pos = x < freq_count ? freq_base + BlockBytes * (uint32_t)x : NONE;
            break;
        case 0xE8:
            /* The wait counts this tick, so x = 3 resumes the sequence on the third tick after. */
            v->freq_sustain = x > 0 ? (uint8_t)(x - 1) : 0;
            v->freq_pos += 2;
            return;
        case 0xE9: {
            struct sample s;
            pack_sample(&s, x, y);
            retrigger(v, &s);
            v->freq_pos += 3;
            break;
        }
        case 0xEA:
            v->bend_speed = (int8_t)x;
            v->bend_time = y;
            v->freq_pos += 3;
            break;
        default: /* the end, and bytes that are no command */
            return;
        }
    }
}

/* A volume slide acts on every other call; its phase runs on from the voice's last slide. */
static void slide_volume(struct voice* v) {
    /* With a speed of -3 from volume 2, the next acting call gives -1, which clamps to 0 and ends
       the slide. */
    v->slide_flag ^= 1;
    if (!v->slide_flag) return;
    --v->slide_time;
    v->volume += v->slide_speed;
    if (v->volume < 0) v->volume = 0, v->slide_time = 0;
    if (v->volume > 64) v->volume = 64, v->slide_time = 0;
}

static void run_volume(struct voice* v) {
    /* A sustain wait comes first, then a running slide, then the envelope counter, which lets the
       program step once every env_speed ticks. */
    int budget = CommandsPerTick;
    if (v->vol_sustain != 0) {
        --v->vol_sustain;
        return;
    }
    if (v->slide_time != 0) {
        slide_volume(v);
        return;
    }
    if (--v->env_count != 0) return;
    v->env_count = v->env_speed;
    while (v->vol_pos != NONE && budget-- > 0) {
        const uint8_t c = tune_byte(&tune, v->vol_pos, SeqEnd);
        const uint8_t x = tune_byte(&tune, v->vol_pos + 1, 0);
        if (c < 0xE0) {
            v->volume = c & 0x7F;
            if (v->volume > 64) v->volume = 64;
            ++v->vol_pos;
            return;
        }
        switch (c) {
        case 0xE0:
            /* EA takes the slide's length from the byte after x and calls slide_volume at once. */
            v->vol_pos = v->vol_block + (x & 0x3F);
            break;
        case 0xE8:
            v->vol_sustain = x;
            v->vol_pos += 2;
            return;
        case 0xEA:
            v->slide_speed = (int8_t)x;
            v->slide_time = tune_byte(&tune, v->vol_pos + 2, 0);
            v->vol_pos += 3;
            if (v->slide_time != 0) slide_volume(v);
            return;
        default: /* the end, and bytes that are no command */
            return;
        }
    }
}

static uint16_t period_of(struct voice* v) {
    /* Below 0x80 the value is relative: 5 on note 0x24 with transpose 2 gives index 0x2B. From
       0x80 up, its low 7 bits are the index itself. */
    uint8_t n = v->freq_value;
    int32_t period;
    if (n < 0x80) n = (uint8_t)(n + v->note + v->transpose);
    n &= 0x7F;
    period = amiga_periods[n];
    if (v->vib_delay != 0) {
        --v->vib_delay;
    } else if (v->vib_depth != 0) {
        int32_t offset;
        /* The vibrato triangle runs from 0 to twice the depth and is centred by subtracting the
           depth. It is then doubled once per step of 24 that b stays below 256: note index 0 gets
           four doublings, index 12 gets three, and index 48 and up get none. */
        uint32_t b = 2u * n + 160;
        if (v->vib_down) {
            v->vib_value -= v->vib_speed;
            if (v->vib_value < 0) v->vib_value = 0, v->vib_down = 0;
        } else {
            v->vib_value += v->vib_speed;
            if (v->vib_value > 2 * v->vib_depth) v->vib_value = (int16_t)(2 * v->vib_depth), v->vib_down = 1;
        }
        offset = v->vib_value - v->vib_depth;
        for (; b < 256; b += 24) offset *= 2;
        period += offset;
    }
    /* A portamento up to 0x1F lowers the period offset, and one above raises it by the low five
       bits. Portamento and bends both accumulate in pitch. */
    if (v->porta != 0 && (!fc14 || (tick & 1))) {
        if (v->porta <= 0x1F)
            v->pitch -= v->porta;
        else
            v->pitch += v->porta & 0x1F;
    }
    if ((tick & 1) && v->bend_time != 0) {
        --v->bend_time;
        v->pitch -= v->bend_speed;
    }
    period += v->pitch;
    if (period < MinPeriod) period = MinPeriod;
    if (period > max_period) period = max_period;
    return (uint16_t)period;
}

void replay_init(uint32_t d0, uint32_t d1, uint32_t a0, uint32_t a1, int which) {
    uint32_t length = replay_data_length, track_length, i;
    (void)d0, (void)d1, (void)a1, (void)which;
    /* EndFlagWord stays 1 until the header passes, so each early return reports the end. The
       voices are muted and their DMA stopped first. */
    ready = 0;
    MAILBOX(EndFlagWord) = 1;
    for (i = 0; i < Voices; ++i) PAULA_AUD_VOL(i) = 0;
    PAULA_DMACON = 0x000F;
    if (a0 >= MEMORY_END) return;
    if (length == 0 || length > MEMORY_END - a0) length = MEMORY_END - a0;
    tune.data = (const uint8_t*)(uintptr_t)a0;
    tune.length = length;
    if (length < 180) return;
    if (tune_long(&tune, 0) == 0x534D4F44ul)
        fc14 = 0; /* "SMOD" */
    else if (tune_long(&tune, 0) == 0x46433134ul)
        fc14 = 1; /* "FC14" */
    else
        return;
    step_base = fc14 ? 180 : 100;
    track_length = tune_long(&tune, 4);
    /* A zero track length means the track runs up to the patterns' offset. More than 0xFFFF steps
       is refused because a voice's step is 16 bits. */
    if (track_length == 0 && tune_long(&tune, 8) > step_base) track_length = tune_long(&tune, 8) - step_base;
    steps = block_count(step_base, track_length, StepBytes);
    if (steps == 0 || steps > 0xFFFF) return;
    /* Header longs 8 to 28 give the offset and length of the patterns, frequency sequences and
       volume programs, and block_count clips each table to the file. */
    pattern_base = tune_long(&tune, 8);
    patterns = block_count(pattern_base, tune_long(&tune, 12), BlockBytes);
    freq_base = tune_long(&tune, 16);
    freq_count = block_count(freq_base, tune_long(&tune, 20), BlockBytes);
    vol_base = tune_long(&tune, 24);
    vol_count = block_count(vol_base, tune_long(&tune, 28), BlockBytes);
    max_period = fc14 ? 3424 : 1712;
    set_silent(&silent_sample);
    read_samples();
    for (i = 0; i < Voices; ++i) {
        struct voice* v = &voices[i];
        uint8_t* raw = (uint8_t*)v;
        uint32_t k;
        for (k = 0; k < sizeof *v; ++k) raw[k] = 0;
        v->vol_block = v->vol_pos = v->freq_block = v->freq_pos = NONE;
        v->env_speed = v->env_count = 1;
        set_silent(&v->sound);
        take_step(v, 1);
    }
    /* speed_count 1 makes the first play call read row 0. */
    speed_count = 1;
    tick = 0;
    ready = 1;
    MAILBOX(EndFlagWord) = 0;
}

void replay_play(void) {
    uint16_t start = 0;
    int i;
    if (!ready) return;
    ++tick;
    if (--speed_count == 0) {
        speed_count = speed;
        for (i = 0; i < Voices; ++i) next_row(&voices[i]);
    }
    for (i = 0; i < Voices; ++i) {
        struct voice* v = &voices[i];
        run_freq_sequence(v);
        run_volume(v);
        PAULA_AUD_PER(i) = period_of(v);
        PAULA_AUD_VOL(i) = (uint16_t)(v->playing ? v->volume : 0);
        if (v->retrigger) start |= (uint16_t)(1u << i);
    }
    /* One DMACON write with the set bit starts every retriggered channel together. */
    if (start == 0) return;
    PAULA_DMACON = (uint16_t)(PAULA_DMA_SET | PAULA_DMA_ENABLE | start);
    /* DMA has latched the attack part: the repeat part follows. */
    for (i = 0; i < Voices; ++i) {
        struct voice* v = &voices[i];
        if (!v->retrigger) continue;
        v->retrigger = 0;
        PAULA_AUD_LC(i) = v->sound.loop;
        PAULA_AUD_LEN(i) = v->sound.loop_words;
    }
}
