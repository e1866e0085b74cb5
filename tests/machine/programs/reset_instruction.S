| A RESET with no reset callback installed: the processor stays on it.
	.section .text.entry
	.globl	_start
_start:	moveq	#1,%d0
	reset
	rts
