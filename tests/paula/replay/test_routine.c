/* A replay routine for the mixer tests, built with the replay toolkit. The init reads a set-up
   block at A0; every play call counts itself in mailbox word $206 and raises the end flag when
   the count reaches the block's limit. */
#include "replay.h"

struct test_setup {
    uint16_t end_after;  /* 0: never */
    uint16_t voice_mode; /* written to VoiceModeWord */
    uint16_t channel;    /* 0-3: program this channel through the registers; else none */
    uint16_t length;     /* words */
    uint16_t period;
    uint16_t volume;
    uint32_t sample; /* 68000 address */
};

static uint16_t end_after;

void replay_init(uint32_t d0, uint32_t d1, uint32_t a0, uint32_t a1, int which) {
    const struct test_setup* setup = (const struct test_setup*)a0;
    (void)d0;
    (void)d1;
    (void)a1;
    (void)which;
    end_after = setup->end_after;
    MAILBOX(VoiceModeWord) = setup->voice_mode;
    MAILBOX(MailboxWord4) = 0;
    if (setup->channel < 4) {
        const unsigned c = setup->channel;
        PAULA_DMACON = 1u << c;
        PAULA_AUD_LC(c) = setup->sample;
        PAULA_AUD_LEN(c) = setup->length;
        PAULA_AUD_PER(c) = setup->period;
        PAULA_AUD_VOL(c) = setup->volume;
        PAULA_DMACON = PAULA_DMA_SET | PAULA_DMA_ENABLE | (1u << c);
    }
}

void replay_play(void) {
    const uint16_t count = (uint16_t)(MAILBOX(MailboxWord4) + 1);
    MAILBOX(MailboxWord4) = count;
    if (end_after != 0 && count >= end_after) MAILBOX(EndFlagWord) = 1;
}
