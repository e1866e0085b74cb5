| Makes every call the port serves, storing each D0 from 0x20000 on.
	.section .text.entry
	.globl	_start
_start:
	move.w	#0x30,-(%sp)		| Sversion
	trap	#1
	addq.l	#2,%sp
	move.l	%d0,0x20000
	move.l	#0x1000,-(%sp)		| Malloc(0x1000)
	move.w	#0x48,-(%sp)
	trap	#1
	addq.l	#6,%sp
	move.l	%d0,0x20004
	move.l	#-1,-(%sp)		| Malloc(-1): the free size
	move.w	#0x48,-(%sp)
	trap	#1
	addq.l	#6,%sp
	move.l	%d0,0x20008
	move.l	#0x12345678,%d0		| BIOS 255 leaves D0 alone
	move.w	#0xff,-(%sp)
	trap	#13
	addq.l	#2,%sp
	move.l	%d0,0x2000c
	move.w	#0x88,-(%sp)		| Giaccess(0x1234, 0x88): write register 8
	move.w	#0x1234,-(%sp)
	move.w	#0x1c,-(%sp)
	trap	#14
	addq.l	#6,%sp
	move.w	#0x08,-(%sp)		| Giaccess(0, 8): read it back
	move.w	#0,-(%sp)
	move.w	#0x1c,-(%sp)
	trap	#14
	addq.l	#6,%sp
	move.l	%d0,0x20010
	move.l	#0x12344,-(%sp)		| Xbtimer(0, 7, 246, 0x12344)
	move.w	#246,-(%sp)
	move.w	#7,-(%sp)
	move.w	#0,-(%sp)
	move.w	#0x1f,-(%sp)
	trap	#14
	lea	12(%sp),%sp
	move.l	#0x30000,-(%sp)		| Dosound(0x30000)
	move.w	#0x20,-(%sp)
	trap	#14
	addq.l	#6,%sp
	move.l	%sp,0x20014
	rts
