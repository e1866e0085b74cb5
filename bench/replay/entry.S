| Entry of the replay image: one call is one tick; its checksum comes back in D0.
    .section .text.entry,"ax"
    .globl _start
_start:
    jsr     replay_tick
    rts
