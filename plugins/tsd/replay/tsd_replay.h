/* Our TSD ("MS30") replay routine for the Atari STE: a three-voice synthesizer whose song data
   (position lists, patterns, instruments with volume/waveform and note sequences) is stepped
   four times per Timer A call, and whose voices are mixed in software into DMA sound frames.

   The plug-in calls the init (entry table +0) with A0 = the file, D0 = the subtune; the init
   starts looping DMA frames and Timer A in event-count mode, one call per frame end. */
#ifndef TSD_REPLAY_H
#define TSD_REPLAY_H

#include "replay.h"

#include <stdint.h>

enum {
    TsdVoices = 3,
    TsdTicksPerCall = 4, /* song ticks per Timer A call: 200 Hz */
    TsdHeaderSize = 64   /* title and composer before the "MS30" tag */
};

/* What a voice plays during one tick. */
struct tsd_sound {
    uint16_t period;  /* in YM2149 units (125000 / period Hz); 0 is silent */
    uint8_t volume;   /* 0-15 */
    uint8_t waveform; /* 0x10 triangle, 0x20 saw, 0x40 pulse, 0x80 noise; bits combine. Low
                         nibble from the volume byte: 0x01 absolute note, 0x04 with the
                         triangle plays the plain triangle, 0x08 silences */
    uint8_t width;    /* pulse width, 0-255 of the cycle */
};

/* The song (tsd_song.c). */
void song_start(uint32_t tune);
void song_tick(void);
extern struct tsd_sound sounds[TsdVoices];
extern uint8_t song_ended; /* every voice has reached the end of its position list once */

/* The note periods: octave 0 (C0 = 7644), each octave above halves them. */
uint16_t note_period(uint8_t note);

/* The voices' synthesis (tsd_synth.c). */
void synth_start(void);
void synth_render(int8_t* out, uint16_t samples);

#endif
