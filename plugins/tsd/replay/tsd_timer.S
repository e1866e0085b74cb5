| The Timer A interrupt routine: one call per DMA frame end; all registers preserved.
    .text
    .globl  tsd_timer_a
tsd_timer_a:
    movem.l %d0-%d7/%a0-%a6,-(%sp)
    jsr     replay_play
    movem.l (%sp)+,%d0-%d7/%a0-%a6
    bclr    #5,0xFFFA0F                 | ISRA: Timer A serviced
    rte
