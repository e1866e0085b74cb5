/* The Atari ST COSO replay (YM2149 tunes played through Paula), called by the Hippel routine. */
#ifndef HIPPEL_ST_H
#define HIPPEL_ST_H

#include <stdint.h>

/* Non-zero when the tune of length bytes at tune is to be played as an Atari ST tune: the
   "soc" variant, or a COSO block whose content is ST data ("h7v" never is). */
int hippel_st_wanted(uint32_t variant, const uint8_t* tune, uint32_t length);

/* Init for subtune d0 (from 1) and one 50 Hz tick; the mailbox words as the Hippel routine's. */
void hippel_st_init(uint32_t subtune, const uint8_t* tune, uint32_t length);
void hippel_st_play(void);

#endif
