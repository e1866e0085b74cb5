/* One flat image at LOAD_ADDRESS: code, then read-only data, then data with the zeroed bss inside it, so
   the binary can be copied into emulated memory as it is. */
ENTRY(_start)
SECTIONS
{
  . = LOAD_ADDRESS;
  .text : { KEEP(*(.text.entry)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) *(.bss .bss.* COMMON) . = ALIGN(2); LONG(0) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
