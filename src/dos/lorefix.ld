/* LOREFIX.COM: one flat image loaded at offset 0x100 of its segment. */
OUTPUT_FORMAT(binary)
ENTRY(_start)

/* The program segment prefix that DOS puts in front of the image. */
Psp = 0;

SECTIONS
{
    . = 0x100;
    .text : { *(.text.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    __bss_start = .;
    .bss (NOLOAD) : { *(.bss .bss.*) *(COMMON) }
    __bss_end = .;
    /* Nothing here runs constructors: there must be none. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
ASSERT(SIZEOF(.init_array) == 0, "LOREFIX.COM has static constructors")
/* The stack grows down from the top of the segment. */
ASSERT(__bss_end < 0xE000, "LOREFIX.COM leaves too little room for its stack")
