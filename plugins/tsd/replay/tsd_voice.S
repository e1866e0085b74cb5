| The inner loops: one voice's oscillator through its 256-byte sound table into every other
| byte of a stereo frame (one channel), four samples a turn. The phase is 8.16: the integer
| part indexes the table and wraps at 256.
|
| struct oscillator { uint16_t fraction, step_fraction, step_integer, integer; }
| void voice_store(int8_t* out, uint32_t count, const int8_t* table, struct oscillator* o)
| void voice_add(int8_t* out, uint32_t count, const int8_t* table, struct oscillator* o)

    .text
    .globl  voice_store
    .globl  voice_add

| One sample into byte at(a1): stored, or added through d5.
    .macro  put at
    add.w   %d1,%d0
    addx.b  %d2,%d3
    move.b  (%a0,%d3.w),\at(%a1)
    .endm
    .macro  sum at
    add.w   %d1,%d0
    addx.b  %d2,%d3
    move.b  (%a0,%d3.w),%d5
    add.b   %d5,\at(%a1)
    .endm

| Loads the arguments (after five saved registers); d4 = count / 4 - 1, d6 = count % 4.
    .macro  enter
    movem.l %d2-%d6/%a2,-(%sp)          | 24 bytes
    move.l  28(%sp),%a1
    move.l  32(%sp),%d4
    move.l  36(%sp),%a0
    move.l  40(%sp),%a2
    movem.w (%a2),%d0-%d3
    and.w   #0xFF,%d3
    moveq   #3,%d6
    and.w   %d4,%d6
    lsr.w   #2,%d4
    .endm

    .macro  leave
    move.w  %d0,(%a2)
    move.w  %d3,6(%a2)
    movem.l (%sp)+,%d2-%d6/%a2
    rts
    .endm

voice_store:
    enter
    bra.s   2f
1:  put     0
    put     2
    put     4
    put     6
    addq.l  #8,%a1
2:  dbra    %d4,1b
    bra.s   4f
3:  put     0
    addq.l  #2,%a1
4:  dbra    %d6,3b
    leave

voice_add:
    enter
    bra.s   2f
1:  sum     0
    sum     2
    sum     4
    sum     6
    addq.l  #8,%a1
2:  dbra    %d4,1b
    bra.s   4f
3:  sum     0
    addq.l  #2,%a1
4:  dbra    %d6,3b
    leave
