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
        cld
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movzwl  %sp, %esp
        xorl    %ebp, %ebp
        calll   DosMain
        # DosMain ends the process and never comes back.
        movw    $0x4CFF, %ax
        int     $0x21

# int 23h, Ctrl-C or Ctrl-Break. DOS calls it with the registers the program
# had at its DOS call, so DS and SS are the program's own. The program's
# handler either ends the run or asks the write-out in progress to do so,
# and then the interrupted DOS call goes on.
        .text
        .globl  OnControlBreak
OnControlBreak:
        pushal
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

# int 24h, a device-level failure: remember the device code (low byte of
# DI) and fail the DOS call at once, without asking the user.
        .globl  OnCriticalError
OnCriticalError:
        movw    %di, %cs:CriticalErrorCode
        movb    $1, %cs:CriticalErrorSeen
        movb    $3, %al
        iret
