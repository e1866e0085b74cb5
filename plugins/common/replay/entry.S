| The entry table of a replay routine built with the toolkit, at the routine's load address,
| and the glue between the plug-in's register contract and the routine's C functions.

    .section .text.entry,"ax"
    .globl  _start
    .globl  replay_data_length
    .globl  replay_call
_start:
    bra.w   init_first                  | +0
    bra.w   init_second                 | +4
    bra.w   play                        | +8
replay_data_length:
    .long   0                           | +12, written by the plug-in

init_first:
    movem.l %d0-%d7/%a0-%a6,-(%sp)
    moveq   #0,%d2
    bra.s   init_common
init_second:
    movem.l %d0-%d7/%a0-%a6,-(%sp)
    moveq   #1,%d2
init_common:
    move.l  %d2,-(%sp)                  | replay_init(d0, d1, a0, a1, which)
    move.l  %a1,-(%sp)
    move.l  %a0,-(%sp)
    move.l  %d1,-(%sp)
    move.l  %d0,-(%sp)
    jsr     replay_init
    lea     20(%sp),%sp
    movem.l (%sp)+,%d0-%d7/%a0-%a6
    rts

play:
    movem.l %d0-%d7/%a0-%a6,-(%sp)
    jsr     replay_play
    movem.l (%sp)+,%d0-%d7/%a0-%a6
    rts

| replay_call(address, d0, a0): the code called may use every register.
replay_call:
    movem.l %d2-%d7/%a2-%a6,-(%sp)      | 44 bytes
    move.l  48(%sp),%a1
    move.l  52(%sp),%d0
    move.l  56(%sp),%a0
    jsr     (%a1)
    movem.l (%sp)+,%d2-%d7/%a2-%a6
    rts
