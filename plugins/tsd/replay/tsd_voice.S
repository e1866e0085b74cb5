| The inner loops: one voice's oscillator through its 256-byte sound table into every other
| byte of a stereo frame (one channel). The phase is 8.16: the integer part indexes the table
| and wraps at 256.
|
| struct oscillator { uint16_t fraction, step_fraction, step_integer, integer; }
| void voice_store(int8_t* out, uint32_t count, const int8_t* table, struct oscillator* o)
| void voice_add(int8_t* out, uint32_t count, const int8_t* table, struct oscillator* o)

    .text
    .globl  voice_store
    .globl  voice_add
voice_store:
    movem.l %d2-%d5/%a2,-(%sp)          | 20 bytes
    move.l  24(%sp),%a1
    move.l  28(%sp),%d4
    move.l  32(%sp),%a0
    move.l  36(%sp),%a2
    movem.w (%a2),%d0-%d3
    and.w   #0xFF,%d3
    subq.w  #1,%d4
    bmi.s   2f
1:  add.w   %d1,%d0
    addx.b  %d2,%d3
    move.b  (%a0,%d3.w),(%a1)
    addq.l  #2,%a1
    dbra    %d4,1b
2:  move.w  %d0,(%a2)
    move.w  %d3,6(%a2)
    movem.l (%sp)+,%d2-%d5/%a2
    rts

voice_add:
    movem.l %d2-%d5/%a2,-(%sp)
    move.l  24(%sp),%a1
    move.l  28(%sp),%d4
    move.l  32(%sp),%a0
    move.l  36(%sp),%a2
    movem.w (%a2),%d0-%d3
    and.w   #0xFF,%d3
    subq.w  #1,%d4
    bmi.s   2f
1:  add.w   %d1,%d0
    addx.b  %d2,%d3
    move.b  (%a0,%d3.w),%d5
    add.b   %d5,(%a1)
    addq.l  #2,%a1
    dbra    %d4,1b
2:  move.w  %d0,(%a2)
    move.w  %d3,6(%a2)
    movem.l (%sp)+,%d2-%d5/%a2
    rts
