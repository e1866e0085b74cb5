/* The state of our TFMX replay routine, shared by its parts: the two files and the tables found
   in the song file, the eight tracks of the sequencer, the eight voices with their macros and
   effects, and the master fade. */
#ifndef TFMX_STATE_H
#define TFMX_STATE_H

#include "replay.h"

#define MEMORY_END ((uint32_t)ReplayRamTop - ReplayStackReserve)
#define UNLOCKED 0xFFFFu

enum {
    Tracks = 8,
    Voices = 8,
    MaxPatterns = 128,
    MaxMacros = 128,
    MaxSteps = 0x200,
    EntriesPerRow = 64,    /* pattern entries a track runs in one sequencer pass at most */
    CommandsPerTick = 32,  /* macro commands a voice runs in one tick at most */
    StepCommandsInRow = 16 /* command steps followed in one step change at most */
};

struct song {
    const uint8_t* mdat;
    uint32_t mdat_length;
    uint8_t* smpl;
    uint32_t smpl_length;
    uint32_t steps_base, steps; /* the trackstep table and its number of 16-byte steps */
    uint32_t pattern_table, patterns;
    uint32_t macro_table, macros;
    /* the song-file offsets of the patterns and macros, 0 for those outside the file */
    uint32_t pattern_at[MaxPatterns], macro_at[MaxMacros];
    uint8_t seven_voices;
    uint8_t v1; /* the old "TFMX " tag: the first version's commands, effects and order */
};

struct track {
    uint32_t start, pos;             /* song-file offsets of the pattern and its next entry */
    uint32_t saved_start, saved_pos; /* where a gosub returns to */
    uint16_t wait;
    uint16_t loop; /* UNLOCKED or the jumps left */
    int8_t transpose;
    uint8_t active;
    uint8_t stuck; /* in an endless loop */
};

struct voice {
    /* macro */
    uint32_t macro, saved_macro; /* song-file offsets of the macro and of a gosub's caller */
    uint16_t step, saved_step, wait, loop;
    uint8_t running, trigger, key_up, extra_wait, skip_effects, key_wait;
    uint32_t dma_clocks; /* WaitOnDMA: colour clocks still to wait, 0: not waiting */
    uint8_t dma_waiting, dma_off_pending;
    /* note */
    int8_t note, previous_note;
    uint8_t note_volume;
    int8_t detune;
    int16_t volume;
    uint16_t period, output;
    /* sample, as offsets into the sample file, and what Paula was given last */
    int32_t start, dma_start;
    uint16_t length, dma_words;
    /* AddBegin sweep */
    uint16_t begin_count, begin_reload;
    int32_t begin_delta;
    /* vibrato */
    uint8_t vib_time, vib_count;
    int8_t vib_intensity;
    int16_t vib_delta;
    /* portamento */
    uint8_t porta_rate, porta_wait;
    uint16_t porta_speed, porta_period;
    /* envelope */
    uint8_t env_flag, env_count, env_speed, env_target;
    /* synthesis: a wave made anew each tick from a source in the sample file */
    int32_t sid_source;
    uint16_t sid_mask, sid_bytes; /* source index mask; bytes made, 0: off */
    int8_t sid_last;
    struct sid_slew {
        uint16_t speed, count, delta; /* the high byte of delta is the step */
        int16_t mod;
    } sid_slew;
    struct sid_sweep {
        uint16_t speed, count;
        uint32_t offset;
        int16_t delta;
    } sid_step, sid_growth; /* the source step of each byte, and what it grows by per byte */
    /* random play */
    uint32_t rnd_at; /* the macro whose bytes are the note offsets */
    uint16_t rnd_pos;
    uint8_t rnd_macro, rnd_mode, rnd_mask, rnd_note, rnd_block_wait;
    int8_t rnd_speed, rnd_count, rnd_flag;
};

struct fade {
    int16_t volume, target, delta;
    uint8_t speed, count;
};

extern struct song song;
extern struct track tracks[Tracks];
extern struct voice voices[Voices];
extern struct fade fade;
extern uint8_t song_ended;
extern uint16_t tempo_bpm;

/* Song-file reads: 0 outside the file. */
static inline uint8_t mdat_byte(uint32_t offset) {
    return offset < song.mdat_length ? song.mdat[offset] : 0;
}
static inline uint16_t mdat_word(uint32_t offset) {
    return (uint16_t)(mdat_byte(offset) << 8 | mdat_byte(offset + 1));
}
static inline uint32_t mdat_long(uint32_t offset) {
    return (uint32_t)mdat_word(offset) << 16 | mdat_word(offset + 2);
}
/* The song-file offset of pattern or macro number n, or 0 when there is none. */
static inline uint32_t pattern_offset(uint32_t n) {
    return n < MaxPatterns ? song.pattern_at[n] : 0;
}
static inline uint32_t macro_offset(uint32_t n) {
    return song.macro_at[n & 0x7F];
}
/* The mask of a voice number: voices 0-3, or 0-7 in seven-voice songs. */
static inline int voice_mask(void) {
    return song.seven_voices ? 7 : 3;
}
void end_song(void);
/* Turns the voice's DMA on at the end of the tick. */
void request_dma_on(int voice);

/* Sequencer (tfmx_sequencer.c). */
void sequencer_start(uint16_t start, uint16_t end, uint16_t tempo);
void sequencer_tick(void);

/* Macros (tfmx_macro.c). */
void note_on(int voice, int8_t note, uint8_t macro, uint8_t volume, int8_t detune);
void portamento_note(int voice, int8_t note, uint8_t rate, uint8_t speed);
void macro_tick(int voice);

/* Effects and periods (tfmx_effects.c). */
uint16_t note_period(int note, int finetune);
void effects_tick(int voice);
void voice_output(int voice);
void fade_start(uint8_t speed, uint8_t target);
void vibrato_start(int voice, uint8_t time, int8_t intensity);
void envelope_start(int voice, uint8_t speed, uint8_t count, uint8_t target);

/* Random play (tfmx_random.c). */
void random_reset(void);
void random_start(int voice, uint8_t macro, uint8_t speed, uint8_t mode);
void random_tick(int voice);

/* Synthesis (tfmx_synth.c). */
void synth_command(int voice, uint8_t command, uint8_t x, uint16_t yz);
void synth_tick(int voice);
void synth_stop(struct voice* v);
uint32_t synth_target(int voice);

/* Channels (tfmx_paula.c): voices 0-3 are Paula's, 4-7 the mixed ones of seven-voice songs. */
void channel_set(int voice, int32_t start, uint16_t words);
void channel_sample(int voice);
void channel_period(int voice, uint16_t period);
void channel_volume(int voice, int16_t volume);
void channel_dma_off(int voice);
void channels_dma_on(uint16_t mask);
void channels_reset(void);
void channels_mix(void);
uint32_t tick_clocks(void);

#endif
