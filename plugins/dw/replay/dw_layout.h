/* Recognition of a David Whittaker tune: the file is the tune's own 68000 replay code with its
   data. Finds which of the known code layouts it has, where its init and play routines start
   and how many subtunes its song table holds.

   The same C runs inside the 68000 wrapper and on the host (tests, fuzzing). Every read is
   checked against the length given, so any input is safe. */
#ifndef DW_LAYOUT_H
#define DW_LAYOUT_H

#include <stdint.h>

enum dw_layout_kind {
    DW_NOT_RECOGNISED = 0,
    DW_LAYOUT_STUBS = 1,  /* entry stubs at the start: MOVEM, BSR, MOVEM, RTS */
    DW_LAYOUT_FILTER = 2, /* the init starts by switching the audio filter off */
    DW_LAYOUT_BASE = 3    /* the init starts by loading its base address into A3 */
};

enum { DW_MAX_SUBTUNES = 255 };

/* What the search for the play routine met in the init, past its song table (bits). */
enum dw_variant {
    DW_CHANNEL_STRIDE_30 = 1, /* ADDA.W #$30,A1: channel structures $30 bytes apart */
    DW_OWN_HANDLER = 2        /* LEA handler(PC),A0 then MOVE.L A0,$70: its own audio interrupts */
};
#define DW_NO_HANDLER 0xFFFFFFFFu

struct dw_tune {
    int layout;    /* enum dw_layout_kind */
    uint32_t init; /* offsets from the start of the file */
    uint32_t play;
    uint32_t subtunes; /* 1 .. DW_MAX_SUBTUNES */
    int variant;       /* enum dw_variant bits */
    uint32_t handler;  /* the level-4 handler the init installs, or DW_NO_HANDLER */
};

/* 1 when the code was recognised (tune filled in), else 0. */
int dw_recognise(const uint8_t* file, uint32_t length, struct dw_tune* tune);

#endif
