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
/* The stack lies above the zeroed data, and the program's memory ends with
   it: start.S refuses a block from DOS that does not reach that far. A run
   needs about 300 bytes of it; the rest is for the Ctrl-C handler, DOS and
   the interrupts of drivers and resident programs, which all use it too. */
StackSize = 1024;
StackTop = ALIGN(__bss_end, 16) + StackSize;
NeededParagraphs = StackTop / 16;
ASSERT(StackTop <= 0xFFF0, "LOREFIX.COM does not fit in one segment")
