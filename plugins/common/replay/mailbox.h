/* The mailbox words: 68000 words low in emulated memory through which a replay routine reports
   to its plug-in, and the layout of the entry table every replay routine of ours starts with.
   Shared by the 68000 routines (C) and the plug-ins (C++). */
#ifndef REPLAY_MAILBOX_H
#define REPLAY_MAILBOX_H

enum ReplayMailbox {
    EndFlagWord = 0x200,   /* non-zero low byte: the tune has ended */
    VoiceModeWord = 0x202, /* TFMX and Hippel: 0 four voices, 0xFFFF seven voices */
    MailboxWord3 = 0x204,
    MailboxWord4 = 0x206
};

/* Offsets from the routine's load address. */
enum ReplayEntryTable {
    ReplayInitEntry = 0,       /* BRA to the init */
    ReplaySecondInitEntry = 4, /* BRA to the same init, telling it which entry it came through */
    ReplayPlayEntry = 8,       /* BRA to the play routine */
    ReplayDataLengthSlot = 12, /* long: bytes of data the plug-in placed behind the routine */
    ReplayEntryTableSize = 16
};

/* Routine calls start with the stack at the top of RAM; this much below it is never given to
   a tune's data. */
enum ReplayMemory { ReplayRamTop = 0x100000, ReplayStackReserve = 0x1000 };

#endif
