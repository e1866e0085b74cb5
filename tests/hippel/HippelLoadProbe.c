/* A probe in place of the Hippel replay routine: the init notes D0, D1, A0 and A1 at 0x300 and
   reports 42 subtunes and the voice mode; play ends the tune at once. */
#include "replay.h"

#define PROBE_RECORD ((volatile uint32_t*)0x300)

void replay_init(uint32_t d0, uint32_t d1, uint32_t a0, uint32_t a1, int which) {
    (void)which;
    PROBE_RECORD[0] = d0;
    PROBE_RECORD[1] = d1;
    PROBE_RECORD[2] = a0;
    PROBE_RECORD[3] = a1;
    MAILBOX(EndFlagWord) = 0;
    MAILBOX(VoiceModeWord) = d1 == 5 ? 0xFFFF : 0;
    MAILBOX(MailboxWord3) = 0x42;
}

void replay_play(void) {
    MAILBOX(EndFlagWord) = 1;
}
