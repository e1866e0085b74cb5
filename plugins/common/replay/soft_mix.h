/* Voices played in software as Paula would play them and mixed into a buffer that one Paula
   channel plays: the seven-voice modes of the TFMX and Hippel routines. */
#ifndef SOFT_MIX_H
#define SOFT_MIX_H

#include <stdint.h>

struct soft_voice {
    const int8_t *data, *latch; /* the sample playing; the one that follows it */
    uint32_t bytes, latch_bytes, pos, frac;
    uint16_t period;
    int16_t volume; /* 0-64 */
    uint8_t on;
};

/* Starts a voice on its latched sample, from the beginning. */
void soft_voice_start(struct soft_voice* v);

/* Mixes bytes output bytes (at most 65535) of count voices stepped at mix_period into out:
   the voices' samples times their volumes are summed in sums, shifted right by 7 and clipped.
   A voice at volume 0 moves on without being added. */
void soft_mix(struct soft_voice* voices, int count, uint16_t mix_period, int16_t* sums, int8_t* out,
              uint32_t bytes);

/* As soft_mix, with the sums shifted right by shift: 6 gives each voice the level a Paula
   channel at the same volume has, 7 half of it. */
void soft_mix_scaled(struct soft_voice* voices, int count, uint16_t mix_period, int16_t* sums, int8_t* out,
                     uint32_t bytes, uint8_t shift);

#endif
