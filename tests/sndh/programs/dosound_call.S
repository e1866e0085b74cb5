| An SNDH tune whose init starts a sound-command list through XBIOS Dosound and whose play
| routine does nothing.
    .section .text.entry,"ax"
    .globl  _start
_start:
    bra.w   init
    bra.w   exit
    bra.w   play
    .ascii  "SNDH"
    .ascii  "TITLDosound\0"
    .ascii  "TC50\0"
    .ascii  "HDNS"
    .even

init:
    pea     commands
    move.w  #32,-(%sp)
    trap    #14
    addq.l  #6,%sp
exit:
play:
    rts

commands:
    .byte   0x00, 0x34          | register 0
    .byte   0x01, 0x00          | register 1
    .byte   0x07, 0xFF          | mixer: only the low six bits change
    .byte   0x08, 0x10          | register 8
    .byte   0x80, 0x10          | running value 0x10
    .byte   0x81, 0x02, 0x20, 0x70 | register 2 = running value + 0x20 each step, until 0x70
    .byte   0x82, 0x02          | wait two steps
    .byte   0x0B, 0x55          | register 11
    .byte   0xFF, 0x00          | end of the list
    .even
