| Entry of the benchmark image: D0 selects a workload; its result comes back in D0.
    .section .text.entry,"ax"
    .globl _start
_start:
    move.l  %d0,-(%sp)
    jsr     run_workload
    addq.l  #4,%sp
    rts
