/* Our TFMX replay routine (the four-voice "Pro" family and seven-voice songs) for the 68000.

   init (+0/+4): D0 = 1-based song slot, A0 = song file, A1 = sample file (TfmxRoutine.h).
   Finds the tables of the song file, checks every one against the file and starts the song;
   a song that cannot play reports its end at once.
   play (+8): four voices: called at 50 Hz, runs as many ticks as the song's tempo (a CIA rate)
   gives; seven voices: one tick, and the next buffer of the voices mixed on channel 3.

   Every offset read from the song file is checked against its length, every sample against
   the sample file, and every loop over file data is bounded. */
#include "TfmxRoutine.h"
#include "tfmx_state.h"

enum { NormalBpm = 125, MaxTicksPerCall = 8, SevenVoiceCommand = 3 };

struct song song;
struct track tracks[Tracks];
struct voice voices[Voices];
struct fade fade;
uint8_t song_ended;
uint16_t tempo_bpm;

static uint8_t ready;
static uint16_t tempo_count;
static uint16_t dma_on_mask;

/* Entry n of a table of song-file offsets, 0 when it or what it points to is outside. */
static uint32_t table_entry(uint32_t table, uint32_t count, uint32_t n) {
    uint32_t at;
    if (n >= count) return 0;
    at = mdat_long(table + 4 * n);
    return at >= 0x200 && at < song.mdat_length ? at : 0;
}

void end_song(void) {
    song_ended = 1;
    MAILBOX(EndFlagWord) = 0xFFFF;
}

static uint32_t swap_long(uint32_t x) {
    return x >> 24 | (x >> 8 & 0xFF00) | (x << 8 & 0xFF0000) | x << 24;
}

static uint32_t table_count(uint32_t table, uint32_t most) {
    const uint32_t count = table < song.mdat_length ? (song.mdat_length - table) / 4 : 0;
    return count < most ? count : most;
}

/* Finds the three tables; false when the song file has none. */
static int read_tables(void) {
    uint32_t steps = mdat_long(0x1D0), patterns = mdat_long(0x1D4), macros = mdat_long(0x1D8);
    uint32_t end, first, i;
    if (song.mdat_length < 0x200) return 0;
    if (steps == 0 && patterns == 0 && macros == 0) {
        steps = 0x800, patterns = 0x400, macros = 0x600;
    } else if (steps >= song.mdat_length || patterns >= song.mdat_length || macros >= song.mdat_length) {
        steps = swap_long(steps), patterns = swap_long(patterns), macros = swap_long(macros);
    }
    if (steps >= song.mdat_length || patterns >= song.mdat_length || macros >= song.mdat_length) return 0;
    song.steps_base = steps;
    song.pattern_table = patterns;
    song.patterns = table_count(patterns, MaxPatterns);
    song.macro_table = macros;
    song.macros = table_count(macros, MaxMacros);
    for (i = 0; i < MaxPatterns; ++i) song.pattern_at[i] = table_entry(patterns, song.patterns, i);
    for (i = 0; i < MaxMacros; ++i) song.macro_at[i] = table_entry(macros, song.macros, i);
    first = pattern_offset(0);
    end = mdat_long(0x00C);
    end = end != 0 && end > 0x7F0 ? steps + end - 0x7F0 : first;
    if (first > steps && end > first) end = first;
    if (end <= steps || end > song.mdat_length) end = first > steps ? first : song.mdat_length;
    song.steps = (end - steps) / 16;
    if (song.steps > MaxSteps) song.steps = MaxSteps;
    song.seven_voices = 0;
    for (i = 0; i < song.steps; ++i) {
        const uint32_t at = steps + 16 * i;
        if (mdat_word(at) == 0xEFFE && mdat_word(at + 2) == SevenVoiceCommand) song.seven_voices = 1;
    }
    return song.steps != 0;
}

/* The old tag "TFMX " (later files have "TFMX-SONG " or "tfmxsong"). */
static int is_first_version(void) {
    return (mdat_byte(0) | 0x20) == 't' && (mdat_byte(1) | 0x20) == 'f' && (mdat_byte(2) | 0x20) == 'm' &&
           (mdat_byte(3) | 0x20) == 'x' && mdat_byte(4) == ' ';
}

/* The two files from the registers and the data length. */
static int place_files(uint32_t a0, uint32_t a1) {
    const uint32_t total = replay_data_length;
    uint32_t end;
    if (a0 < 0x200 || a0 >= MEMORY_END) return 0;
    end = total != 0 && total <= MEMORY_END - a0 ? a0 + total : MEMORY_END;
    song.mdat = (const uint8_t*)(uintptr_t)a0;
    if (a1 >= a0 + TfmxSampleGap && a1 <= end) {
        song.mdat_length = a1 - TfmxSampleGap - a0;
        song.smpl = (uint8_t*)(uintptr_t)a1;
        song.smpl_length = end - a1;
    } else {
        song.mdat_length = end - a0;
        song.smpl = 0;
        song.smpl_length = 0;
    }
    /* One-shot sounds loop on the first four bytes. */
    if (song.smpl_length >= 4) song.smpl[0] = song.smpl[1] = song.smpl[2] = song.smpl[3] = 0;
    return 1;
}

void replay_init(uint32_t d0, uint32_t d1, uint32_t a0, uint32_t a1, int which) {
    uint32_t slot = d0 - 1;
    uint16_t start, end;
    uint8_t* raw;
    uint32_t i;
    (void)d1, (void)which;
    ready = 0;
    song_ended = 0;
    MAILBOX(EndFlagWord) = 0xFFFF;
    MAILBOX(VoiceModeWord) = 0;
    raw = (uint8_t*)voices;
    for (i = 0; i < sizeof voices; ++i) raw[i] = 0;
    raw = (uint8_t*)tracks;
    for (i = 0; i < sizeof tracks; ++i) raw[i] = 0;
    song.seven_voices = 0;
    song.v1 = 0;
    random_reset();
    channels_reset();
    if (slot >= TfmxSongSlots || !place_files(a0, a1) || !read_tables()) return;
    start = mdat_word(0x100 + 2 * slot);
    end = mdat_word(0x140 + 2 * slot);
    if (start > end || start >= song.steps) return;
    song.v1 = is_first_version();
    if (end >= song.steps) end = (uint16_t)(song.steps - 1);
    for (i = 0; i < Voices; ++i) voices[i].loop = UNLOCKED;
    fade.volume = 64;
    fade.delta = 0;
    dma_on_mask = 0;
    tempo_count = 0;
    MAILBOX(EndFlagWord) = 0;
    sequencer_start(start, end, mdat_word(0x180 + 2 * slot));
    if (song.seven_voices) {
        channels_reset(); /* now with the channel-3 buffer, at the first step's tempo */
        MAILBOX(VoiceModeWord) = 0xFFFF;
    }
    ready = 1;
}

void request_dma_on(int voice) {
    dma_on_mask |= (uint16_t)(1u << voice);
}

/* One tick: macros, effects and periods of every voice, then the sequencer; the first version
   runs the sequencer first, and each voice's effects before its macro. */
static void tick(void) {
    const uint32_t clocks = tick_clocks();
    const int count = song.seven_voices ? Voices : 4;
    int i;
    for (i = 0; i < count; ++i) {
        struct voice* v = &voices[i];
        if (v->dma_waiting) {
            if (v->dma_clocks > clocks)
                v->dma_clocks -= clocks;
            else
                v->dma_waiting = 0, v->dma_clocks = 0;
        }
    }
    for (i = 0; i < count; ++i)
        if (voices[i].dma_off_pending) {
            voices[i].dma_off_pending = 0;
            channel_dma_off(i);
        }
    if (song.v1) sequencer_tick();
    for (i = 0; i < count; ++i) {
        if (song.v1) {
            effects_tick(i);
            macro_tick(i);
        } else {
            macro_tick(i);
            effects_tick(i);
        }
        voice_output(i);
    }
    if (!song.v1) sequencer_tick();
    if (dma_on_mask != 0) {
        channels_dma_on(dma_on_mask);
        dma_on_mask = 0;
    }
}

void replay_play(void) {
    int n;
    if (!ready) return;
    if (song.seven_voices) {
        tick();
        channels_mix();
        return;
    }
    tempo_count = (uint16_t)(tempo_count + tempo_bpm);
    for (n = 0; n < MaxTicksPerCall && tempo_count >= NormalBpm; ++n) {
        tempo_count = (uint16_t)(tempo_count - NormalBpm);
        tick();
    }
}
