/* Our replay of Atari ST COSO tunes (YM2149), played through Paula (hippel_ym.c).

   Three voices, one per YM channel. A track step is 12 bytes: per voice pattern, transpose,
   sound transpose and a command ($Fx attenuation, $Ex speed). Each voice reads its next step
   when its own pattern ends; voice A alone counts the song's steps, and when it passes the last
   one it sends all three voices back to the first step and reports the end in EndFlagWord.
   An "MMME" tune (the tag of the sub-header) has pitch-relative vibrato and portamento, the
   note-following envelope (EB) and digital samples (EC) from the bank the header points at.

   Like the original, the replay knows no table sizes: a number beyond a table takes the entry
   the data behind the table gives. Every offset from the file is checked: reads outside it give
   the sequences' end command or the pattern end, and an entry that is 0 or points outside the
   file gives the silent sequence. Each loop over file data is bounded. */
#include "hippel_st.h"
#include "hippel_st_tables.h"
#include "hippel_ym.h"
#include "tune_bytes.h"
#include "replay.h"

#define NONE 0xFFFFFFFFu

enum {
    Voices = 3,
    StepBytes = 12,
    HeaderSearch = 8000,
    SubHeader = 0x20,
    CommandsPerTick = 16,
    PatternBytesPerRow = 64,
    SeqEnd = 0xE1,
    PatternEnd = 0xFF,
    ModeToneNoise = 0,
    ModeNoise = 1,
    ModeTone = 2,
    SampleRate = 6258,
    SamplePeriod = 567, /* 3546895 / 567: 6256 Hz */
    SampleVolume = 64,
    BankSampleEnd = 119, /* bytes left out at a sample's end */
    ChipMemoryEnd = 0x80000,
    SocVariant = 1,
    SevenVoiceVariant = 5
};

struct voice {
    uint8_t channel;
    uint16_t step;    /* steps read since the song's first */
    uint32_t pattern; /* offset of the next pattern byte, NONE: resting */
    uint8_t skip, skip_reload;
    int8_t transpose;
    uint8_t sound_transpose, attenuation;
    uint8_t note, info, porta;
    int32_t porta_acc;
    /* volume program (positions count from the instrument's first byte) */
    uint32_t vol_seq;
    uint16_t vol_pos;
    uint8_t vol_speed, vol_count, vol_sustain, volume;
    /* sound sequence */
    uint32_t snd_seq;
    uint16_t snd_pos;
    uint8_t snd_sustain, seq_transpose, mode, noise_value;
    uint8_t vib_speed, vib_amp, vib_value, vib_flags, vib_delay;
    uint8_t buzz;
};

static struct tune_bytes tune;
static uint32_t coso, snd_table, vol_table, pat_table;
static uint32_t track, steps, bank;
static uint16_t first_step, last_step, steps_left, speed, speed_count;
static uint8_t playing, mmme;
static uint16_t sample_ticks; /* ticks the digital sample still plays */
static struct voice voices[Voices];
static struct ym_chip chip;

static int tag_at(uint32_t offset, const char* tag) {
    for (int i = 0; i < 4; ++i)
        if (tune_byte(&tune, offset + (uint32_t)i, 0) != (uint8_t)tag[i]) return 0;
    return 1;
}

/* The offset of the "COSO" tag, or NONE. */
static uint32_t find_coso(void) {
    const uint32_t limit = tune.length < HeaderSearch ? tune.length : HeaderSearch;
    for (uint32_t at = 0; at < limit; ++at)
        if (tag_at(at, "COSO")) return at;
    return NONE;
}

/* Entry n of a table of 16-bit offsets from the COSO tag, or NONE (0 marks an unused slot). */
static uint32_t table_entry(uint32_t table, uint32_t n) {
    const uint32_t at = table + 2 * n;
    if (table == NONE || at + 2 > tune.length) return NONE;
    const uint16_t offset = tune_word(&tune, at);
    if (offset == 0 || coso + offset >= tune.length) return NONE;
    return coso + offset;
}

/* ST content: the "MMME" tag, or a sound sequence starting with E2 and a byte of E5 or more
   (an Amiga E2 takes a sample number, and no Amiga tune has that many samples). */
int hippel_st_wanted(uint32_t variant, const uint8_t* data, uint32_t length) {
    tune.data = data;
    tune.length = length;
    coso = find_coso();
    if (variant == SevenVoiceVariant) return 0;
    if (variant == SocVariant) return 1;
    if (coso == NONE) return 0;
    if (tag_at(coso + SubHeader, "MMME")) return 1;
    const uint32_t table = coso + tune_long(&tune, coso + 4), count = tune_word(&tune, coso + 0x24) + 1u;
    const uint16_t samples = tune_word(&tune, coso + 0x32);
    for (uint32_t n = 0; n < count && n < 256; ++n) {
        const uint32_t seq = table_entry(table, n);
        if (seq != NONE && tune_byte(&tune, seq, 0) == 0xE2 && tune_byte(&tune, seq + 1, 0) >= 0xE5 &&
            samples < 0xE5)
            return 1;
    }
    return 0;
}

/* The sequence every voice starts with, as sound and as volume program: one tick at the
   lowest level, then silence. */
static const uint8_t silent_seq[] = {1, 0, 0, 0, 0, 0, SeqEnd};

/* Byte pos of a sequence (NONE: the silent one), the end command outside the file. */
static uint8_t seq_byte(uint32_t seq, uint32_t pos) {
    if (seq == NONE) return pos < sizeof silent_seq ? silent_seq[pos] : SeqEnd;
    return tune_byte(&tune, seq + pos, SeqEnd);
}
/* The byte an end command holds on to: the one before it. */
static uint8_t held_byte(uint32_t seq, uint32_t pos) {
    return pos == 0 ? 0 : seq_byte(seq, pos - 1);
}

static void start_instrument(struct voice* v, uint8_t number, int porta_sound) {
    const uint32_t ins = table_entry(vol_table, number);
    v->vol_seq = ins;
    v->vol_pos = 5;
    v->vol_speed = v->vol_count = ins == NONE ? 1 : tune_byte(&tune, ins, 1);
    uint8_t sound = tune_byte(&tune, ins + 1, 0);
    v->vib_speed = tune_byte(&tune, ins + 2, 0);
    v->vib_flags = 0x40;
    v->vib_amp = v->vib_value = tune_byte(&tune, ins + 3, 0);
    v->vib_delay = tune_byte(&tune, ins + 4, 0);
    if (porta_sound) sound = v->porta;
    v->snd_seq = ins == NONE ? NONE : table_entry(snd_table, sound);
    v->snd_pos = 0;
    v->snd_sustain = v->vol_sustain = 0;
}

/* Takes the voice's next track step: its pattern, transposes and command. */
static void read_step(struct voice* v, int first) {
    const uint32_t step = (uint32_t)first_step + v->step;
    v->pattern = NONE;
    if (step >= steps) return;
    ++v->step;
    const uint32_t at = track + StepBytes * step + 4u * v->channel;
    v->pattern = table_entry(pat_table, tune_byte(&tune, at, 0));
    v->transpose = (int8_t)tune_byte(&tune, at + 1, 0);
    v->sound_transpose = tune_byte(&tune, at + 2, 0);
    const uint8_t command = tune_byte(&tune, at + 3, 0);
    if ((command & 0xF0) == 0xF0) {
        v->attenuation = command & 0x0F;
    } else if ((command & 0xF0) == 0xE0 && !first) {
        speed = command & 0x0F ? command & 0x0F : 1;
    }
}

/* Voice A counts the song's steps; past the last it sends all voices back to the first. */
static void next_step(struct voice* v) {
    if (v == voices) {
        if (steps_left == 0) {
            steps_left = (uint16_t)(last_step - first_step);
            for (int i = 0; i < Voices; ++i) voices[i].step = 0;
            MAILBOX(EndFlagWord) = 1;
        } else {
            --steps_left;
        }
    }
    read_step(v, 0);
}

static void next_row(struct voice* v) {
    if ((int8_t)--v->skip >= 0) return;
    v->skip = v->skip_reload;
    for (int budget = PatternBytesPerRow; budget > 0; --budget) {
        const uint8_t b = v->pattern == NONE ? PatternEnd : tune_byte(&tune, v->pattern, PatternEnd);
        if (b == PatternEnd) {
            next_step(v);
            continue;
        }
        if (b == 0xFE || b == 0xFD) {
            v->skip = v->skip_reload = tune_byte(&tune, v->pattern + 1, 0);
            v->pattern += 2;
            if (b == 0xFD) return;
            continue;
        }
        v->note = b;
        v->info = tune_byte(&tune, v->pattern + 1, 0);
        v->pattern += 2;
        if (v->info & 0xE0) v->porta = tune_byte(&tune, v->pattern++, 0);
        v->porta_acc = 0;
        if (!(b & 0x80))
            start_instrument(v, (uint8_t)((v->info & 0x1F) + v->sound_transpose), v->info & 0x40);
        return;
    }
}

/* A digital sample of the bank the header points at ("MARC" marks it), played once. */
static void start_sample(uint8_t n) {
    if (bank == NONE || !tag_at(bank + 0xF8, "MARC") || n >= 30) return;
    const uint32_t start = (bank + tune_word(&tune, bank + 8u * n)) & ~1u;
    uint32_t end = bank + tune_word(&tune, bank + 8u * n + 8);
    if (end < bank + BankSampleEnd) return;
    end = (end - BankSampleEnd) & ~1u;
    /* Paula reads the lowest 512 KB only. */
    if (end <= start || end > tune.length || (uint32_t)(uintptr_t)(tune.data + end) > ChipMemoryEnd) return;
    ym_paula_sample(tune.data + start, (uint16_t)((end - start) / 2), SamplePeriod, SampleVolume);
    sample_ticks = (uint16_t)(((end - start) * 50 + SampleRate - 1) / SampleRate);
}

static void run_sound(struct voice* v) {
    v->noise_value = 0;
    if (v->snd_sustain) {
        --v->snd_sustain;
        return;
    }
    for (int budget = CommandsPerTick; budget > 0; --budget) {
        const uint32_t at = v->snd_pos;
        const uint8_t b = seq_byte(v->snd_seq, at), x = seq_byte(v->snd_seq, at + 1);
        if (b < 0xE0) {
            v->seq_transpose = b;
            ++v->snd_pos;
            return;
        }
        switch (b) {
        case 0xE0:
            v->snd_pos = x;
            break;
        case 0xE1:
            v->seq_transpose = held_byte(v->snd_seq, at);
            return;
        case 0xE2:
            v->vol_pos = 5;
            v->vol_count = 1;
            ++v->snd_pos;
            break;
        case 0xE3:
            v->vib_speed = x;
            v->vib_amp = seq_byte(v->snd_seq, at + 2);
            v->snd_pos += 3;
            break;
        case 0xE4:
            v->mode = ModeToneNoise;
            v->noise_value = x;
            v->snd_pos += 2;
            break;
        case 0xE5:
        case 0xE6:
            v->mode = b == 0xE5 ? ModeNoise : ModeTone;
            ++v->snd_pos;
            break;
        case 0xE7:
            v->snd_seq = table_entry(snd_table, x);
            v->snd_pos = 0;
            break;
        case 0xE8:
            v->snd_pos += 2;
            if (x) {
                v->snd_sustain = (uint8_t)(x - 1);
                return;
            }
            break;
        case 0xE9:
            chip.envelope = x;
            v->snd_pos += 2;
            break;
        case 0xEA:
            v->info = 0x20;
            v->porta = x;
            v->snd_pos += 2;
            break;
        case 0xEB:
        case 0xEC:
        case 0xED:
            if (!mmme) return;
            if (b == 0xEB) v->buzz = x;
            if (b == 0xEC) start_sample(x);
            v->snd_pos += b == 0xEB ? 2 : b == 0xEC ? 4 : 1;
            break;
        default:
            return; /* unknown: holds */
        }
    }
}

/* The volume program; 1 when it met an invalid command (the voice is silent this tick). */
static int run_volume(struct voice* v) {
    for (int budget = CommandsPerTick; budget > 0; --budget) {
        if (v->vol_sustain) {
            --v->vol_sustain;
            return 0;
        }
        if (--v->vol_count != 0) return 0;
        v->vol_count = v->vol_speed;
        const uint8_t b = seq_byte(v->vol_seq, v->vol_pos), x = seq_byte(v->vol_seq, v->vol_pos + 1u);
        if (b < 0xE0) {
            v->volume = b;
            ++v->vol_pos;
            return 0;
        }
        if (b == 0xE0) {
            v->vol_pos = x;
            v->vol_count = 1;
        } else if (b == 0xE8) {
            v->vol_pos += 2;
            v->vol_sustain = x;
        } else if (b >= 0xE2 && b <= 0xE7) {
            return 1;
        } else {
            v->volume = held_byte(v->vol_seq, v->vol_pos);
            return 0;
        }
    }
    return 0;
}

/* Vibrato: the value runs between 0 and its limit, first down, and the offset from the middle
   is doubled once for each octave below the fifth. */
static int32_t vibrato(struct voice* v, uint8_t note, int32_t period) {
    const uint8_t limit = v->vib_amp & 0x80 ? v->vib_amp & 0x7F : (uint8_t)(v->vib_amp * 2);
    uint8_t value = v->vib_value;
    if (!(v->vib_flags & 0x20)) {
        if (value < v->vib_speed) {
            v->vib_flags |= 0x20;
            value = 0;
        } else {
            value = (uint8_t)(value - v->vib_speed);
        }
    } else {
        value = (uint8_t)(value + v->vib_speed);
        if (value >= limit) {
            v->vib_flags &= (uint8_t)~0x20;
            value = limit;
        }
    }
    v->vib_value = value;
    int32_t offset = (int32_t)value - (limit >> 1);
    for (uint32_t b = 2u * note + 0xA0u; b < 0x100u; b += 0x18u) offset *= 2;
    return period + offset;
}

/* MMME vibrato: between 0 and twice the amplitude, first up, relative to the period. */
static int32_t relative_vibrato(struct voice* v, int32_t period) {
    int32_t value = v->vib_value;
    const int32_t limit = 2 * (int32_t)v->vib_amp;
    if (v->vib_flags & 0x20) {
        value -= v->vib_speed;
        if (value < 0) value = 0, v->vib_flags ^= 0x20;
    } else {
        value += v->vib_speed;
        if (value > limit) value = limit, v->vib_flags ^= 0x20;
    }
    v->vib_value = (uint8_t)value;
    const int32_t offset = (int16_t)(value - v->vib_amp) * (int32_t)(int16_t)period;
    return period + (offset >> 10);
}

static int32_t portamento(struct voice* v, int32_t period) {
    if (!(v->info & 0x20)) return period;
    if (mmme) {
        v->porta_acc += (int8_t)v->porta;
        const int32_t product = (int32_t)(int16_t)v->porta_acc * (int16_t)period;
        return period - ((int16_t)(product >> 8) >> 2);
    }
    /* 32 bits that wrap, as the original's. */
    v->porta_acc = (int32_t)((uint32_t)v->porta_acc + ((uint32_t)(int32_t)(int8_t)v->porta << 12));
    return period - (int16_t)(v->porta_acc >> 16);
}

/* One voice's tick: sequences, then period, mixer, noise and level into the chip. */
static void voice_tick(struct voice* v) {
    const int c = v->channel;
    run_sound(v);
    if (run_volume(v)) {
        chip.level[c] = 0;
        return;
    }
    uint8_t n = v->seq_transpose;
    if (!(n & 0x80)) n = (uint8_t)(n + v->note + (uint8_t)v->transpose);
    n &= 0x7F;
    int32_t period = n < StTunedNotes ? st_periods[n] : 0;
    const uint8_t tone_off = (uint8_t)(YmToneOff << c), noise_off = (uint8_t)(YmNoiseOff << c);
    if (v->mode == ModeToneNoise) {
        chip.mixer &= (uint8_t) ~(tone_off | noise_off);
    } else if (v->mode == ModeNoise) {
        chip.mixer = (uint8_t)((chip.mixer | tone_off) & ~noise_off);
        /* The noise follows the note, or the sequence's fixed value. */
        v->noise_value =
            v->seq_transpose & 0x80 ? v->seq_transpose & 0x7F : (uint8_t)(v->note + v->seq_transpose);
    } else {
        chip.mixer = (uint8_t)((chip.mixer | noise_off) & ~tone_off);
    }
    if (v->noise_value) chip.noise = (uint8_t)(~v->noise_value & 0x1F);
    if (v->vib_delay)
        --v->vib_delay;
    else
        period = mmme ? relative_vibrato(v, period) : vibrato(v, n, period);
    period = portamento(v, period);
    if (mmme && v->buzz) {
        chip.envelope = (uint16_t)((period >> (v->buzz & 0x08 ? 3 : 4)) & 0xFF);
        if (v->buzz & 0x02) period = 0;
    }
    chip.tone[c] = (uint16_t)(period & 0x0FFF);
    const int8_t level = (int8_t)(v->volume - v->attenuation);
    chip.level[c] = level < 0 ? 0 : (uint8_t)level & 0x1F;
}

/* The subtune count: two decimal digits in the low byte of the header's song count. */
static uint16_t subtune_count(void) {
    uint32_t header = coso != NONE ? coso + SubHeader : NONE;
    if (header == NONE) {
        const uint32_t limit = tune.length < HeaderSearch ? tune.length : HeaderSearch;
        for (uint32_t at = 0; at < limit && header == NONE; ++at)
            if (tag_at(at, "TFMX")) header = at;
    }
    if (header == NONE || header + 0x11 >= tune.length) return 0;
    const uint8_t digits = tune.data[header + 0x11];
    return (uint16_t)((digits >> 4) * 10 + (digits & 0x0F));
}

/* The offset at long field, from the COSO tag, when it lies in the file; else NONE. */
static uint32_t block(uint32_t field) {
    const uint32_t offset = tune_long(&tune, coso + field);
    return offset != 0 && offset < tune.length - coso ? coso + offset : NONE;
}

static int start_song(uint32_t subtune) {
    snd_table = block(0x04), vol_table = block(0x08), pat_table = block(0x0C);
    track = block(0x10), bank = block(0x1C);
    const uint32_t songs = block(0x14);
    if (snd_table == NONE || vol_table == NONE || pat_table == NONE || track == NONE || songs == NONE)
        return 0;
    /* Voices B and C may read on past the song's steps, as far as the file goes. */
    steps = (tune.length - track) / StepBytes;
    const uint16_t song_count = tune_word(&tune, coso + 0x30);
    if (subtune == 0 || (song_count != 0 && subtune > song_count) || subtune > 0xFFFF) return 0;
    const uint32_t entry = songs + 6 * (subtune - 1);
    if (entry + 6 > tune.length) return 0;
    first_step = tune_word(&tune, entry);
    last_step = tune_word(&tune, entry + 2);
    if (first_step >= steps) return 0;
    if (last_step >= steps) last_step = (uint16_t)(steps - 1);
    if (last_step < first_step) last_step = first_step;
    speed = tune_word(&tune, entry + 4) ? tune_word(&tune, entry + 4) : 1;
    speed_count = 1;
    steps_left = (uint16_t)(last_step - first_step);
    for (int i = 0; i < Voices; ++i) {
        struct voice* v = &voices[i];
        *v = (struct voice){0};
        v->channel = (uint8_t)i;
        v->vol_seq = v->snd_seq = NONE;
        v->vol_pos = 0;
        v->vol_speed = v->vol_count = 1;
        v->mode = ModeTone;
        read_step(v, 1);
    }
    return 1;
}

void hippel_st_init(uint32_t subtune, const uint8_t* data, uint32_t length) {
    tune.data = data;
    tune.length = length;
    coso = find_coso();
    MAILBOX(EndFlagWord) = 0;
    MAILBOX(VoiceModeWord) = 0;
    MAILBOX(MailboxWord3) = subtune_count();
    ym_paula_reset();
    chip = (struct ym_chip){{0}, {0}, 0, 0, 0};
    mmme = coso != NONE && tag_at(coso + SubHeader, "MMME");
    sample_ticks = 0;
    playing = coso != NONE && start_song(subtune);
}

static void rows(void) {
    if (--speed_count == 0) {
        speed_count = speed;
        for (int i = 0; i < Voices; ++i) next_row(&voices[i]);
    }
}

void hippel_st_play(void) {
    if (!playing) {
        MAILBOX(EndFlagWord) = 1;
        return;
    }
    /* The MMME replay reads the rows after the sound, so its notes sound a tick later. */
    if (!mmme) rows();
    for (int i = 0; i < Voices; ++i) voice_tick(&voices[i]);
    if (sample_ticks) {
        /* The sample takes channel C's place. */
        --sample_ticks;
        chip.level[Voices - 1] = 0;
        chip.tone[Voices - 1] = 0;
    }
    ym_paula_update(&chip);
    if (mmme) rows();
}
