| Word and long writes that straddle the ends of the RAM and of the MFP block.
	.section .text.entry
	.globl	_start
_start:
	move.w	#0x1234,0xfffff
	move.l	#0x55667788,0xffffe
	move.l	#0xa1b2c3d4,0xfffa2e
	move.l	#0xe5f60718,0xfffa30
	rts
