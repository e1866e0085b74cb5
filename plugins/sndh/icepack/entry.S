| The ICEPACK routine's entry: A0 the data, D0 its length, A1 the destination. Packs onto a stack
| of its own below the work memory (the caller's stack may sit right above the data) and returns
| the length of the packed block in D0, 0 when it could not be made.
#include "icepack.h"

    .section .text.entry,"ax"
    .globl  _start
_start:
    move.l  %sp,%d1
    lea     ICEPACK_STACK_TOP,%sp
    move.l  %d1,-(%sp)                  | the caller's stack
    pea     ICEPACK_WORK_ADDRESS        | ice_pack(a0, d0, a1, capacity, work)
    pea     ICEPACK_CAPACITY
    move.l  %a1,-(%sp)
    move.l  %d0,-(%sp)
    move.l  %a0,-(%sp)
    jsr     ice_pack
    lea     20(%sp),%sp
    move.l  (%sp),%sp
    rts
