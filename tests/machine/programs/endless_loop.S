| A routine that never returns.
	.section .text.entry
	.globl	_start
_start:	bra.s	_start
