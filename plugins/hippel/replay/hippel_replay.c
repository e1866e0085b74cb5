/* Our Hippel replay routine for the 68000: plain TFMX and COSO tunes on the Amiga, with four
   voices or, for the seven-voice variant, seven; Atari ST tunes go to their own replay
   (hippel_st.c).

   init (+0/+4): A0 = the tune, A1 = the sample file or 0, D0 = the song (from 1), D1 = the
   variant (5: seven voices). Finds the tune's header (at the start, or behind replay code in
   front of it), reports the song count in $204 and the voice mode in $202, reads the tune's
   layout and starts the song. A song that cannot be played reports its end at once.
   play (+8): one tick. EndFlagWord becomes 1 when the song has passed its last step (it goes on
   from its first) or stopped. */
#include "hippel_amiga.h"
#include "hippel_st.h"

#define MEMORY_END ((uint32_t)ReplayRamTop - ReplayStackReserve)
#define HEADER_SEARCH 8000u
#define SEVEN_VOICE_VARIANT 5u
#define SAMPLE_GAP 256u

struct hip_tune tune;
struct hip_voice voices[MaxVoices];
struct hip_sample samples[SampleSlots];
uint16_t sample_count;
uint16_t tick;

static uint8_t playing, st_tune;

static int tag_at(uint32_t offset, const char* tag) {
    if (offset + 4 > tune.bytes.length) return 0;
    for (int i = 0; i < 4; ++i)
        if (tune.bytes.data[offset + i] != (uint8_t)tag[i]) return 0;
    return 1;
}

/* The offset of the TFMX header (the sub-header of a COSO file), or -1. */
static int32_t find_header(int* coso) {
    const uint32_t length = tune.bytes.length;
    *coso = 0;
    if (length >= 2 && tune.bytes.data[0] == 'C' && tune.bytes.data[1] == 'O') return *coso = 1, 0x20;
    if (length >= 2 && tune.bytes.data[0] == 'T' && tune.bytes.data[1] == 'F') return 0;
    uint32_t limit = length < HEADER_SEARCH ? length : HEADER_SEARCH;
    for (uint32_t at = 0; at < limit; ++at)
        if (tune.bytes.data[at] == 'C' && tag_at(at, "COSO")) return *coso = 1, (int32_t)at + 0x20;
    for (uint32_t at = 0; at < limit; ++at)
        if (tune.bytes.data[at] == 'T' && tag_at(at, "TFMX")) return (int32_t)at;
    return -1;
}

void replay_init(uint32_t d0, uint32_t d1, uint32_t a0, uint32_t a1, int which) {
    uint32_t length = replay_data_length, sample_length = 0;
    int coso = 0;
    int32_t header;
    uint16_t count = 0;
    (void)which;
    playing = 0;
    PAULA_DMACON = 0x000F;
    for (int i = 0; i < 4; ++i) PAULA_AUD_VOL(i) = 0;
    MAILBOX(EndFlagWord) = 1;
    MAILBOX(VoiceModeWord) = d1 == SEVEN_VOICE_VARIANT ? 0xFFFF : 0;
    MAILBOX(MailboxWord3) = 0;
    if (a0 >= MEMORY_END) return;
    if (length == 0 || length > MEMORY_END - a0) length = MEMORY_END - a0;
    /* The tune reaches up to the gap in front of the samples. */
    if (a1 > a0 && a1 - a0 < length) {
        sample_length = length - (a1 - a0);
        length = a1 - a0 > SAMPLE_GAP ? a1 - a0 - (SAMPLE_GAP - 1) : a1 - a0;
    } else {
        a1 = 0;
    }
    tune.bytes.data = (const uint8_t*)(uintptr_t)a0;
    tune.bytes.length = length;
    /* Atari ST tunes have a replay of their own. */
    st_tune = (uint8_t)hippel_st_wanted(d1, tune.bytes.data, tune.bytes.length);
    if (st_tune) {
        hippel_st_init(d0, tune.bytes.data, tune.bytes.length);
        return;
    }
    header = find_header(&coso);
    if (header >= 0 && (uint32_t)header + 0x11 < length) {
        const uint8_t digits = tune.bytes.data[header + 0x11];
        count = (uint16_t)((digits >> 4) * 10 + (digits & 0x0F));
    }
    MAILBOX(MailboxWord3) = count;
    if (header >= 0 && read_layout((uint32_t)header, coso, d1 == SEVEN_VOICE_VARIANT)) {
        read_samples((uint32_t)header, a1, sample_length);
        playing = (uint8_t)song_start(d0);
    }
    if (playing) {
        MAILBOX(EndFlagWord) = 0;
    } else if (d1 == SEVEN_VOICE_VARIANT) {
        /* Channel 3 still plays (silence), so that the ticks that report the end come. */
        tune.voices = MaxVoices;
        channels_reset(0, 0);
    }
}

void replay_play(void) {
    if (st_tune)
        hippel_st_play();
    else if (playing)
        song_tick();
}
