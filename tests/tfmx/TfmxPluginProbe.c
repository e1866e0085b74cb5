/* A probe in place of the TFMX replay routine: it keeps the register contract and the mailbox
   words without reading the song. The init notes D0, A0 and A1 at StubCallRecord; play sounds the
   128 bytes from offset 256 of the samples on channel 0 and ends the song after StubSongTicks ticks, or
   at the first tick when the init had D0 = -1. */
#include "replay.h"

#define STUB_CALL_RECORD ((volatile uint32_t*)0x300)
#define STUB_SONG_TICKS 100

static uint32_t song_slot;
static uint16_t ticks;

void replay_init(uint32_t d0, uint32_t d1, uint32_t a0, uint32_t a1, int which) {
    (void)d1;
    (void)which;
    STUB_CALL_RECORD[0] = d0;
    STUB_CALL_RECORD[1] = a0;
    STUB_CALL_RECORD[2] = a1;
    song_slot = d0;
    ticks = 0;
    MAILBOX(EndFlagWord) = 0;
    MAILBOX(VoiceModeWord) = 0;
    PAULA_AUD_LC(0) = a1 + 256;
    PAULA_AUD_LEN(0) = 64;
    PAULA_AUD_PER(0) = 428;
    PAULA_AUD_VOL(0) = 64;
    PAULA_DMACON = PAULA_DMA_SET | PAULA_DMA_ENABLE | 1;
}

void replay_play(void) {
    ++ticks;
    if (song_slot == 0xFFFFFFFFu || ticks >= STUB_SONG_TICKS) MAILBOX(EndFlagWord) = 0xFFFF;
}
