| The operating system's sound-command player: the Timer C routine (200 Hz) that plays the
| command list handed to XBIOS Dosound. It lives at 0x2000; the machine's Dosound call stores
| the list pointer at 0x2004 and points the Timer C vector here.
|
| Commands, one step every fourth call (50 Hz):
|   0x00-0x7F r v   write v to sound-chip register r (register 7: only its low 6 bits) and go on
|   0x80 v          set the running value to v and go on
|   0x81 r i e      add i to the running value and write it to register r; stay on this command
|                   until the value equals e; stop for this step
|   0x82-0xFF d     wait d steps; d = 0 ends the list; stop for this step

    .equ    HZ200, 0x4BA                | the system's 200 Hz counter
    .equ    YM_SELECT, 0xFFFF8800
    .equ    YM_DATA, 0xFFFF8802

    .section .text.entry,"ax"
    .globl  _start
_start:
    bra.w   player                      | 0x2000
list:       .long   0                   | 0x2004: command pointer, 0 when idle
divider:    .word   0x1111              | 0x2008: rotates a set bit into the top every fourth call
running:    .byte   0                   | 0x200A: running value of commands 0x80/0x81
delay:      .byte   0                   | 0x200B: steps still to wait

player:                                 | 0x200C
    movem.l %d0-%d2/%a0,-(%sp)
    addq.l  #1,HZ200.w
    rol.w   divider.w
    bpl.s   done
    move.l  list.w,%d0
    beq.s   done
    move.l  %d0,%a0
    tst.b   delay.w
    beq.s   next
    subq.b  #1,delay.w
    bra.s   done

next:
    moveq   #0,%d0
    move.b  (%a0)+,%d0
    bmi.s   special
    move.b  (%a0)+,%d1
    move.b  %d0,YM_SELECT.w
    cmp.b   #7,%d0
    bne.s   write
    move.b  YM_SELECT.w,%d2             | the mixer's top two bits (port directions) stay
    and.b   #0xC0,%d2
    and.b   #0x3F,%d1
    or.b    %d2,%d1
write:
    move.b  %d1,YM_DATA.w
    bra.s   next

special:
    cmp.b   #0x80,%d0
    bne.s   sweep
    move.b  (%a0)+,running.w
    bra.s   next

sweep:
    cmp.b   #0x81,%d0
    bne.s   wait
    move.b  (%a0)+,YM_SELECT.w
    move.b  (%a0)+,%d1
    add.b   running.w,%d1
    move.b  %d1,running.w
    move.b  %d1,YM_DATA.w
    cmp.b   (%a0)+,%d1
    beq.s   store
    subq.l  #4,%a0                      | not there yet: the same command next step
    bra.s   store

wait:
    move.b  (%a0)+,delay.w
    bne.s   store
    sub.l   %a0,%a0                     | a delay of 0 ends the list

store:
    move.l  %a0,list.w
done:
    movem.l (%sp)+,%d0-%d2/%a0
    rte
