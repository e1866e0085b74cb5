| A stand-in replay routine for the DMA mixer tests, with the TSD routine's register contract:
| init at the load address with A0 = the file and D0 = the subtune, behind the entry table our
| routines start with. The file's bytes after the
| 68-byte header set the sound up:
|   +68 mode byte, +69 Timer A data, +70 Timer A control, +71 DMA control (written last)
|   +72 frame start (long, absolute), +76 frame end (long), +80 end after this many calls (word)
| The Timer A routine counts its calls in $300, copies the mute words $202-$206 to $302-$306
| and raises the end flag at $200 once the count reaches the limit.

    .section .text.entry,"ax"
    .globl  _start
_start:
    bra.w   init                        | the entry table of our routines
    bra.w   init
    rts
    .word   0
    .long   0                           | +12: the file's length, noted by the plug-in

init:
    move.l  %d0,0x308.w                 | the subtune, for the tests to see
    move.l  #timer_a,0x134.w
    clr.w   0x200.w
    clr.w   0x300.w
    move.w  80(%a0),0x30c.w
    move.b  #0x20,0xfffffa07.w          | IERA, IMRA: Timer A
    move.b  #0x20,0xfffffa13.w
    move.b  69(%a0),0xfffffa1f.w        | TADR
    move.b  70(%a0),0xfffffa19.w        | TACR
    move.b  73(%a0),0xffff8903.w        | frame start
    move.b  74(%a0),0xffff8905.w
    move.b  75(%a0),0xffff8907.w
    move.b  77(%a0),0xffff890f.w        | frame end
    move.b  78(%a0),0xffff8911.w
    move.b  79(%a0),0xffff8913.w
    move.b  68(%a0),0xffff8921.w        | mode
    move.b  71(%a0),0xffff8901.w        | control
    rts

timer_a:
    addq.w  #1,0x300.w
    move.w  0x202.w,0x302.w
    move.w  0x204.w,0x304.w
    move.w  0x206.w,0x306.w
    move.w  0x30c.w,%d0
    beq.s   1f
    cmp.w   0x300.w,%d0
    bhi.s   1f
    move.w  #1,0x200.w
1:  rte
