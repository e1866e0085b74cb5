/* What a 68000 replay routine built with the toolkit has: the Paula registers, the mailbox
   words, the entry points it defines and the helpers entry.S gives it.

   The plug-in calls the routine through the entry table at its load address:
     +0  init     with D0, D1, A0, A1 as the plug-in set them (which = 0)
     +4  init     the same, with which = 1
     +8  play     once per replay tick
   Every register is preserved across each call. */
#ifndef REPLAY_H
#define REPLAY_H

#include "mailbox.h"

#include <stdint.h>

/* Amiga custom chips. */
#define PAULA_BASE 0xDFF000ul
#define PAULA_WORD(offset) (*(volatile uint16_t*)(PAULA_BASE + (offset)))
#define PAULA_DMACON PAULA_WORD(0x096)
#define PAULA_ADKCON PAULA_WORD(0x09E)
#define PAULA_AUD_LC(channel) (*(volatile uint32_t*)(PAULA_BASE + 0x0A0 + 0x10 * (channel)))
#define PAULA_AUD_LEN(channel) PAULA_WORD(0x0A4 + 0x10 * (channel))
#define PAULA_AUD_PER(channel) PAULA_WORD(0x0A6 + 0x10 * (channel))
#define PAULA_AUD_VOL(channel) PAULA_WORD(0x0A8 + 0x10 * (channel))
#define PAULA_DMA_SET 0x8000u
#define PAULA_DMA_ENABLE 0x0200u /* the master enable bit */

/* A mailbox word (mailbox.h). */
#define MAILBOX(word) (*(volatile uint16_t*)(uintptr_t)(word))

/* Defined by the routine. */
void replay_init(uint32_t d0, uint32_t d1, uint32_t a0, uint32_t a1, int which);
void replay_play(void);

/* Set by the plug-in before the first call (ReplayDataLengthSlot); 0 when it did not. */
extern uint32_t replay_data_length;

/* Calls 68000 code at address with D0 and A0 set, all other registers saved. */
void replay_call(uint32_t address, uint32_t d0, uint32_t a0);

#endif
