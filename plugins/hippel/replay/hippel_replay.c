/* Our Hippel replay routine. The init finds the tune's header, reports the subtune count and
   the voice mode; the play routine ends the tune at once until the sequencer is in. */
#include "hippel_st.h"
#include "replay.h"

#define HEADER_SEARCH 8000u
#define SEVEN_VOICE_VARIANT 5u

static const uint8_t* tune;
static uint32_t tune_length;
static int st_tune;

static int tag_at(uint32_t offset, const char* tag) {
    if (offset + 4 > tune_length) return 0;
    for (int i = 0; i < 4; ++i)
        if (tune[offset + i] != (uint8_t)tag[i]) return 0;
    return 1;
}

/* The offset of the TFMX header (the sub-header of a COSO file), or -1. */
static int32_t find_header(void) {
    if (tune_length >= 2 && tune[0] == 'C' && tune[1] == 'O') return 0x20;
    if (tune_length >= 2 && tune[0] == 'T' && tune[1] == 'F') return 0;
    uint32_t limit = tune_length < HEADER_SEARCH ? tune_length : HEADER_SEARCH;
    for (uint32_t at = 0; at < limit; ++at)
        if (tag_at(at, "COSO")) return (int32_t)at + 0x20;
    for (uint32_t at = 0; at < limit; ++at)
        if (tag_at(at, "TFMX")) return (int32_t)at;
    return -1;
}

void replay_init(uint32_t d0, uint32_t d1, uint32_t a0, uint32_t a1, int which) {
    (void)d0;
    (void)which;
    tune = (const uint8_t*)a0;
    /* The tune reaches up to the samples (or to the end of the data placed). */
    tune_length = a1 > a0 ? a1 - a0 : replay_data_length;
    st_tune = hippel_st_wanted(d1, tune, tune_length);
    if (st_tune) {
        hippel_st_init(d0, tune, tune_length);
        return;
    }
    PAULA_DMACON = 0x000F;
    MAILBOX(EndFlagWord) = 0;
    MAILBOX(VoiceModeWord) = d1 == SEVEN_VOICE_VARIANT ? 0xFFFF : 0;
    int32_t header = find_header();
    uint16_t count = 0;
    if (header >= 0 && (uint32_t)header + 0x11 < tune_length) {
        uint8_t digits = tune[header + 0x11];
        count = (uint16_t)((digits >> 4) * 10 + (digits & 0x0F));
    }
    MAILBOX(MailboxWord3) = count;
}

void replay_play(void) {
    if (st_tune) {
        hippel_st_play();
        return;
    }
    MAILBOX(EndFlagWord) = 1;
}
