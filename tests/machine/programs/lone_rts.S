| A routine that returns at once.
	.section .text.entry
	.globl	_start
_start:	rts
