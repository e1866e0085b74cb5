| Installs its own level-4 handler, enables channel 0's audio interrupt and starts the channel:
| the start of its first block interrupts the program. The handler counts its calls at $300,
| keeps the status register it runs with at $302 and acknowledges the request.
	.section .text.entry
	.globl	_start
_start:
	lea	handler(%pc),%a0
	move.l	%a0,0x70
	move.w	#0x0780,0xdff09c
	move.w	#0xc080,0xdff09a
	move.l	#0x00030000,0xdff0a0
	move.w	#4,0xdff0a4
	move.w	#0x8201,0xdff096
	move.w	0xdff01e,%d2
	move.w	0xdff01c,%d3
	rts
handler:
	addq.w	#1,0x300
	move.w	%sr,0x302
	move.w	#0x0080,0xdff09c
	rte
