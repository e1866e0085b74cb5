| A routine that answers 42 in D0: the scripted plug-in's PLAYER resource.
    .section .text.entry,"ax"
    .globl _start
_start:
    moveq   #42,%d0
    rts
