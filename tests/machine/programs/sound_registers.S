| Writes the sound registers the way replay routines do.
	.section .text.entry
	.globl	_start
_start:
	| YM2149: select, then data; a long write does both; the top address byte is not decoded.
	move.b	#8,0xff8800
	move.b	#0x0f,0xff8802
	move.l	#0x0d000a00,0xff8800
	move.b	#7,0x01ff8800
	move.b	#0x3f,0xff8802
	move.b	0xff8800,%d0
	| STE DMA sound: frame 0x012345-0x023456, then play.
	move.b	#0x01,0xff8903
	move.b	#0x23,0xff8905
	move.b	#0x45,0xff8907
	move.b	#0x02,0xff890f
	move.b	#0x34,0xff8911
	move.b	#0x56,0xff8913
	move.w	#1,0xff8900
	move.b	0xff890d,%d1
	| Paula channel 0: location, length, period, volume, then DMA on.
	move.l	#0x00034567,0xdff0a0
	move.w	#0x100,0xdff0a4
	move.w	#0x1ac,0xdff0a6
	move.w	#0x40,0xdff0a8
	move.w	#0x8201,0xdff096
	| MFP Timer A, and the CIA port byte.
	move.b	#0x07,0xfffa19
	move.b	#0x02,0xbfe001
	rts
