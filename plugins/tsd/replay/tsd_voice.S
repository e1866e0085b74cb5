| The inner loops: voices' oscillators through their 256-byte sound tables into every other
| byte of a stereo frame (one channel), eight samples a turn. A phase is 8.16: the integer
| part indexes the table and wraps at 256.
|
| struct oscillator { uint16_t fraction, step_fraction, step_integer, integer; }
| void voice_store(int8_t* out, uint32_t count, const int8_t* table, struct oscillator* o)
| void voices_store(int8_t* out, uint32_t count, const int8_t* table_a, struct oscillator* a,
|                   const int8_t* table_b, struct oscillator* b)     the sum of two voices

    .text
    .globl  voice_store
    .globl  voices_store

| One voice's sample into byte at(a1).
    .macro  put at
    add.w   %d1,%d0
    addx.b  %d2,%d3
    move.b  (%a0,%d3.w),\at(%a1)
    .endm

| Two voices' sum into byte at(a1); the byte sum wraps as the tables are built for.
    .macro  pair at
    add.w   %a3,%d0
    addx.b  %d2,%d3
    add.w   %a4,%d4
    addx.b  %d6,%d7
    move.b  (%a0,%d3.w),%d5
    add.b   (%a2,%d7.w),%d5
    move.b  %d5,\at(%a1)
    .endm

voice_store:
    movem.l %d2-%d4/%a2,-(%sp)          | 16 bytes: the arguments from 20(sp)
    move.l  20(%sp),%a1
    move.l  24(%sp),%d4
    move.l  28(%sp),%a0
    move.l  32(%sp),%a2
    movem.w (%a2),%d0-%d3
    and.w   #0xFF,%d3
    lsr.w   #3,%d4
    bra.s   2f
1:  put     0
    put     2
    put     4
    put     6
    put     8
    put     10
    put     12
    put     14
    lea     16(%a1),%a1
2:  dbra    %d4,1b
    moveq   #7,%d4
    and.w   26(%sp),%d4
    bra.s   4f
3:  put     0
    addq.l  #2,%a1
4:  dbra    %d4,3b
    move.w  %d0,(%a2)
    move.w  %d3,6(%a2)
    movem.l (%sp)+,%d2-%d4/%a2
    rts

voices_store:
    movem.l %d2-%d7/%a2-%a4,-(%sp)      | 36 bytes: the arguments from 40(sp)
    move.l  52(%sp),%a0
    movem.w (%a0),%d0-%d3
    move.w  %d1,%a3
    move.l  60(%sp),%a0
    movem.w (%a0),%d4-%d7
    move.w  %d5,%a4
    and.w   #0xFF,%d3
    and.w   #0xFF,%d7
    move.l  40(%sp),%a1
    move.l  44(%sp),%d1
    move.l  48(%sp),%a0
    move.l  56(%sp),%a2
    lsr.w   #3,%d1
    bra.w   2f
1:  pair    0
    pair    2
    pair    4
    pair    6
    pair    8
    pair    10
    pair    12
    pair    14
    lea     16(%a1),%a1
2:  dbra    %d1,1b
    moveq   #7,%d1
    and.w   46(%sp),%d1
    bra.s   4f
3:  pair    0
    addq.l  #2,%a1
4:  dbra    %d1,3b
    move.l  52(%sp),%a0
    move.w  %d0,(%a0)
    move.w  %d3,6(%a0)
    move.l  60(%sp),%a0
    move.w  %d4,(%a0)
    move.w  %d7,6(%a0)
    movem.l (%sp)+,%d2-%d7/%a2-%a4
    rts
