/* The David Whittaker plug-in's PLAYER routine: recognises the tune's code, reports what it
   found in the mailbox words and runs the tune's own init and play routines.

   init (+0): D0 = subtune (1-based), A0 = the tune file. Writes $200 = 0 when the code was
   recognised ($FFFF when not, and nothing is called), $202 = the number of subtunes, $204 = the
   layout; then calls the tune's init with D0 = subtune - 1, kept within the tune's subtunes.
   init (+4): the same recognition and reports, without starting the tune.
   play (+8): calls the tune's play routine once, when a tune was started.
   $206 reports what the init holds past its song table (dw_variant bits). A tune with its own
   audio-interrupt handler gets it at the level-4 vector, should its init leave the vector at
   the system's default handler: the machine raises the interrupts itself. */
#include "dw_layout.h"
#include "replay.h"

enum {
    SubtuneCountWord = VoiceModeWord,
    LayoutWord = MailboxWord3,
    VariantWord = MailboxWord4,
    ProbeEntry = 1
};

#define LEVEL4_VECTOR (*(volatile uint32_t*)0x70)
#define DEFAULT_HANDLER 0x500u /* the system area's RTE */

/* The tune's memory ends where the stack reserve begins. */
#define MEMORY_END ((uint32_t)ReplayRamTop - ReplayStackReserve)

static uint32_t play_address;

void replay_init(uint32_t d0, uint32_t d1, uint32_t a0, uint32_t a1, int which) {
    struct dw_tune tune;
    uint32_t length = replay_data_length;
    uint32_t subtune;
    (void)d1;
    (void)a1;
    play_address = 0;
    if (a0 >= MEMORY_END) a0 = MEMORY_END;
    if (length == 0 || length > MEMORY_END - a0) length = MEMORY_END - a0;
    if (!dw_recognise((const uint8_t*)a0, length, &tune)) {
        MAILBOX(EndFlagWord) = 0xFFFF;
        MAILBOX(SubtuneCountWord) = 1;
        MAILBOX(LayoutWord) = 0;
        MAILBOX(VariantWord) = 0;
        return;
    }
    MAILBOX(EndFlagWord) = 0;
    MAILBOX(SubtuneCountWord) = (uint16_t)tune.subtunes;
    MAILBOX(LayoutWord) = (uint16_t)tune.layout;
    MAILBOX(VariantWord) = (uint16_t)tune.variant;
    if (which == ProbeEntry) return;
    subtune = d0 > 0 ? d0 - 1 : 0;
    if (subtune >= tune.subtunes) subtune = tune.subtunes - 1;
    play_address = a0 + tune.play;
    replay_call(a0 + tune.init, subtune, a0);
    if (tune.handler != DW_NO_HANDLER && LEVEL4_VECTOR == DEFAULT_HANDLER) LEVEL4_VECTOR = a0 + tune.handler;
}

void replay_play(void) {
    if (play_address != 0) replay_call(play_address, 0, 0);
}
