# Start-up code and interrupt entries of LOREFIX.COM.
#
# DOS loads a .COM program at offset 0x100 of one segment, with CS, DS, ES
# and SS all naming it. The compiled code is 32-bit code with operand-size
# prefixes; it wants a zeroed .bss, the high half of ESP clear, and 32-bit
# calls and returns.

        .code16
        .section .text.start, "ax"
        .globl  _start
_start:
# The memory comes first, before the stack is used: DOS may give a .COM
# program a block smaller than its image, zeroed data and stack need (a
# parent that keeps most memory to itself), and DOSBox puts the stack at
# the top of the segment even then, past the block. Word 2 of the program
# segment prefix is the first paragraph past the block. The stack is placed
# inside what was checked.
        .arch   i8086,jumps
        movw    Psp+2, %ax
        movw    %cs, %dx
        subw    %dx, %ax                # the block's size in paragraphs
        cmpw    $NeededParagraphs, %ax
        jb      TooSmall
        movw    $StackTop, %sp
# The processor next, in instructions that an 8086 has: on an 8086,
# 8088 or 80186 bits 12 to 15 of FLAGS are always set, on an 80286 in real
# mode always clear; only an 80386 or later can set them. The compiled code
# would run wild on anything older, with a program file open.
        pushf
        popw    %bx                     # FLAGS as DOS left them
        movw    %bx, %ax
        andw    $0x0FFF, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      TooOld                  # bits 12-15 stay set: 8086 class
        orw     $0xF000, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        pushw   %bx
        popf
        testw   $0xF000, %ax
        je      TooOld                  # bits 12-15 stay clear: 80286
        .arch   i686
        movzwl  %sp, %esp
        cld
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        xorl    %ebp, %ebp
        calll   DosMain
        # DosMain ends the process and never comes back.

# Each message goes to the screen through the BIOS, where no redirection
# can take it: with the output sent into the program file (>> PROGNAME.EXE)
# it must not land there. Its last byte, below 10, is the exit code: 8 is
# DOS's own "insufficient memory". The stack of a block too small is its
# top, inside the block, as DOS itself would place it.
        .arch   i8086,jumps
TooSmall:
        movb    $4, %cl
        shlw    %cl, %ax
        movw    %ax, %sp
        movw    $NeedsMemory, %si
        jmp     Say
TooOld:
        movw    $NeedsA386, %si
Say:    movw    $0x0007, %bx            # page 0, the one shown; grey on black
1:      lodsb
        cmpb    $10, %al
        jb      2f
        movb    $0x0E, %ah              # teletype output
        int     $0x10
        jmp     1b
2:      movb    $0x4C, %ah
        int     $0x21
NeedsA386:
        .ascii  "LOREFIX needs an 80386 or later.\r\n\001"   # exit code 1
NeedsMemory:
        .ascii  "LOREFIX needs more memory.\r\n\010"        # exit code 8
        .arch   i686

# int 23h, Ctrl-C or Ctrl-Break. DOS calls it with the registers the program
# had at its DOS call, so DS and SS are the program's own, but only SP is
# restored: the high half of ESP is whatever a driver or resident program
# left there, and the compiled code addresses its stack through ESP. The
# program's handler either ends the run or asks the write-out in progress to
# do so, and then the interrupted DOS call goes on.
        .text
        .globl  OnControlBreak
OnControlBreak:
        pushal
        movzwl  %sp, %esp
        pushw   %ds
        pushw   %es
        pushw   %cs
        popw    %ds
        pushw   %cs
        popw    %es
        cld
        calll   DosControlBreak
        popw    %es
        popw    %ds
        popal
        iret

# int 24h, a device-level failure: remember it as 150 plus the device code
# (low byte of DI, 0 to 31; anything else counts as 12, general failure) and
# fail the DOS call at once, without asking the user. Where DOS does not
# allow Fail it would abort the program instead, so the answer is then
# Ignore, when that is allowed, and the program fails the call itself on the
# number it finds (dos_calls.S).
        .globl  OnCriticalError
OnCriticalError:
        pushw   %ax
        movw    %di, %ax
        cmpb    $31, %al
        jbe     1f
        movb    $12, %al
1:      movb    $0, %ah
        addw    $150, %ax
        movw    %ax, %cs:DeviceFailure
        popw    %ax
        movb    $3, %al                 # Fail
        testb   $0x08, %ah
        jnz     2f
        testb   $0x20, %ah
        jz      2f
        movb    $0, %al                 # Ignore
2:      iret

