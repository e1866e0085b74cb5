| Makes a GEMDOS call the port does not serve; nothing after it may run.
	.section .text.entry
	.globl	_start
_start:
	move.l	#0x11111111,%d0
	move.w	#0x20,-(%sp)		| Super
	trap	#1
	addq.l	#2,%sp
	move.l	%d0,0x20000
	rts
