/* The state of our Amiga Hippel replay (TFMX and COSO, four or seven voices), shared by its
   parts: the tune's layout (hippel_data.c), the voices' sequences and pitch (hippel_voice.c),
   patterns and track steps (hippel_song.c) and the channels (hippel_channels.c).

   Every offset into the tune is a byte offset from the tune's first byte; NONE marks a
   missing sequence or pattern. Reads outside the tune give a default byte, never memory
   outside it. */
#ifndef HIPPEL_AMIGA_H
#define HIPPEL_AMIGA_H

#include "replay.h"
#include "tune_bytes.h"

#define NONE 0xFFFFFFFFu

enum {
    MaxVoices = 7,
    SampleSlots = 256,
    SeqEnd = 0xE1,
    CommandsPerTick = 16,
    MinPeriod = 113,
    MaxPeriod = 3424
};

/* A sample as Paula plays it: the attack from start, then the repeat; both inside the
   tune or the sample file. */
struct hip_sample {
    uint32_t start, loop;
    uint16_t words, loop_words;
};

struct hip_tune {
    struct tune_bytes bytes;
    uint8_t coso, voices, step_bytes, voice_bytes, song_bytes;
    /* Plain TFMX written for a later replay, which does two things as COSO does: E7 sets a
       sample (instead of jumping to another sequence), and the wave-window scan goes on after
       the sound sequence's end */
    uint8_t late_tfmx;
    uint32_t base; /* the COSO tag, or the TFMX header */
    /* COSO: the pointer tables; TFMX: the first block of each kind */
    uint32_t sounds, volumes, patterns;
    uint16_t sound_count, volume_count, pattern_count;
    uint32_t track, song_table;
    uint16_t steps, songs;
};

struct hip_voice {
    /* track and pattern */
    uint16_t step;
    uint32_t pattern, position; /* COSO: stream offset; TFMX: row */
    uint8_t wait, skip;
    int8_t transpose, next_transpose, sound_transpose;
    uint8_t note, volume_percent;
    /* sound sequence */
    uint32_t sound, sound_pos;
    uint8_t sound_wait, seq_value;
    /* volume program */
    uint32_t volume, volume_pos;
    uint8_t volume_speed, volume_count, volume_wait, envelope, random_max;
    /* vibrato and portamento */
    uint8_t vib_speed, vib_amp, vib_delay, vib_down, vib_half;
    int16_t vib_value;
    int8_t porta;
    uint32_t porta_acc;
    /* sample and wave-window scan */
    int16_t sample_no;
    struct hip_sample sample;
    uint8_t retrigger;
    uint8_t scan_on, scan_done, scan_speed, scan_count, scan_first;
    int32_t scan_offset;
    uint16_t scan_words;
    int16_t scan_step;
};

extern struct hip_tune tune;
extern struct hip_voice voices[MaxVoices];
extern struct hip_sample samples[SampleSlots];
extern uint16_t sample_count;
extern const struct hip_sample silent_sample;
extern uint16_t tick;

/* Bytes of the tune (tune_bytes.h). */
static inline uint8_t byte_at(uint32_t offset, uint8_t outside) {
    return tune_byte(&tune.bytes, offset, outside);
}
static inline uint16_t word_at(uint32_t offset) {
    return tune_word(&tune.bytes, offset);
}
static inline uint32_t long_at(uint32_t offset) {
    return tune_long(&tune.bytes, offset);
}

/* hippel_data.c */
/* Reads the layout at the TFMX header (inside a COSO file when coso); 0 when it is no tune. */
int read_layout(uint32_t header, int coso, int seven);
/* Reads the sample headers; the data lies at data_offset in the tune when that is inside it,
   otherwise in the sample file (external, external_length bytes; none when 0). */
void read_samples(uint32_t header, uint32_t external, uint32_t external_length);
/* Sequence, volume program and pattern i, or NONE. */
uint32_t sound_at(uint32_t i);
uint32_t volume_at(uint32_t i);
uint32_t pattern_at(uint32_t i);
/* Entry s of sample pack p, or silence. */
struct hip_sample pack_sample(uint8_t p, uint8_t s);

/* hippel_voice.c */
void voice_reset(struct hip_voice* v);
void start_instrument(struct hip_voice* v, uint32_t number, int sound);
void run_sound(struct hip_voice* v);
void run_volume(struct hip_voice* v);
uint16_t voice_period(struct hip_voice* v);
uint16_t voice_volume(struct hip_voice* v);

/* hippel_channels.c */
void channels_reset(uint8_t mix_period, int8_t rate);
void channels_rate(int8_t rate);
void channel_retrigger(int voice, const struct hip_sample* s);
void channel_latch(int voice, uint32_t start, uint16_t words);
void channels_commit(const uint16_t* periods, const uint16_t* volumes);
void channels_silence(void);

/* hippel_song.c */
int song_start(uint32_t subtune);
void song_tick(void);

#endif
