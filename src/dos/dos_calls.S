# The DOS calls of LOREFIX.COM, each a few instructions around int 21h. The
# compiled C++ is 32-bit code with operand-size prefixes and would spend
# several times the bytes on them, in a program that must stay small.
#
# Each routine follows the compiled code's convention: the first three
# arguments in EAX, EDX and ECX, any others on the stack and popped by the
# routine; the result in AX (AL for a truth value), which is all the
# compiled code reads of it; EBX, ESI, EDI, EBP and the segment registers
# kept. Only the low halves of BX, SI and DI are ever changed, so only they
# are saved. Error numbers are DOS's own, and a device-level
# failure, which DOS reports through int 24h, is 150 plus its device code.

        .code16
        .arch   i686
        .text

# int 21h, with a device-level failure counted as a failed call even where
# the int 24h handler had to answer Ignore and DOS reports success. Carry
# set and AX the error number when the call failed; else carry clear and
# the registers as DOS left them. The carry goes in as the caller set it:
# a DOS that does not know the function leaves it so.
Dos:
        movw    $0, DeviceFailure
        int     $0x21
        pushf                           # DOS's carry
        cmpw    $0, DeviceFailure
        je      1f
        movw    DeviceFailure, %ax
        popf
        stc
        ret
1:      popf
        ret

# The name at AX, EDX characters long, to NameBuffer with a zero after it.
# Carry set and AX = 3 (path not found) when it is longer than DOS takes:
# a name cut short could open another file. Changes SI and CX.
Terminate:
        cmpl    $65, %edx
        ja      1f
# The same for a name of any length the command tail can hold: DOS resolves
# a longer one for a look-up, and it may be the target's.
TerminateWhole:
        pushw   %di
        movw    %ax, %si
        movw    $NameBuffer, %di
        movw    %dx, %cx
        rep movsb
        movb    $0, (%di)
        popw    %di
        clc
        ret
1:      movw    $3, %ax
        stc
        ret

# DosOpen(name, length, function, handle*): opens with function 3Dh and the
# access and sharing mode in the low byte of `function`.
        .globl  DosOpen
DosOpen:
        pushw   %si
        pushw   %cx
        call    Terminate
        popw    %cx
        jc      9f
        movw    %cx, %ax
        movw    $NameBuffer, %dx
        call    Dos
        jc      9f
        movw    %sp, %si                # the saved SI, the return, handle*
        movw    6(%si), %si
        movw    %ax, (%si)
        movw    $0, 2(%si)
        xorw    %ax, %ax
9:
        popw    %si
        retl    $4

# DosMove(handle, offset, origin, position*): function 42h.
        .globl  DosMove
DosMove:
        pushw   %bx
        movw    %ax, %bx
        movb    %cl, %al
        movb    $0x42, %ah
        pushl   %edx                    # CX:DX, the high and low words
        popw    %dx
        popw    %cx
        call    Dos
        jc      9f
        movw    %sp, %bx                # the saved BX, the return, position*
        movw    6(%bx), %bx
        movw    %ax, (%bx)
        movw    %dx, 2(%bx)
        xorw    %ax, %ax
9:
        popw    %bx
        retl    $4

# DosTransfer(function, handle, buffer, count, done*): function 3Fh or 40h
# in AH, AL zero.
        .globl  DosTransfer
DosTransfer:
        pushw   %bx
        pushw   %si
        movw    %sp, %si                # SI, BX, the return, count, done*
        movw    %dx, %bx
        movw    %cx, %dx
        movw    8(%si), %cx
        call    Dos
        jc      9f
        movw    12(%si), %si
        movw    %ax, (%si)
        xorw    %ax, %ax
9:
        popw    %si
        popw    %bx
        retl    $8

# DosClose(handle): function 3Eh.
        .globl  DosClose
DosClose:
        pushw   %bx
        movw    %ax, %bx
        movw    $0x3E00, %ax
        call    Dos
        jc      9f
        xorw    %ax, %ax
9:
        popw    %bx
        retl

# DosIsDevice(handle): AL = 1 when IOCTL 4400h calls it a character device.
        .globl  DosIsDevice
DosIsDevice:
        pushw   %bx
        movw    %ax, %bx
        movw    $0x4400, %ax
        call    Dos
        movb    $0, %al
        jc      1f
        shlb    $1, %dl                 # bit 7 into the carry
        adcb    $0, %al
1:      popw    %bx
        retl

# DosDirect(bytes, count): direct console output (06h), a character at a
# time; a failure is not reported.
        .globl  DosDirect
DosDirect:
        pushw   %si
        movw    %ax, %si
        movw    %dx, %cx
        jcxz    2f
1:      lodsb
        movb    %al, %dl
        movb    $0x06, %ah
        call    Dos                     # which keeps CX
        loop    1b
2:      popw    %si
        retl

# DosErrorLine(bytes, count): the text and CR LF on standard error; a
# failure is not reported.
        .globl  DosErrorLine
DosErrorLine:
        pushw   %bx
        movw    %dx, %cx
        movw    %ax, %dx
        movw    $2, %bx
        movb    $0x40, %ah
        call    Dos
        movw    $LineEnd, %dx
        movw    $2, %cx
        movb    $0x40, %ah
        call    Dos
        popw    %bx
        retl
LineEnd:
        .ascii  "\r\n"

# DosBeginRun(): the program's own Ctrl-C (23h) and device-failure (24h)
# handlers in place of the previous ones. They count as installed as soon
# as the previous ones are known: a Ctrl-C during the second set already
# reaches the program's own handler, and that must put both back. DS is the
# program's segment, where the handlers are.
        .globl  DosBeginRun
DosBeginRun:
        pushw   %bx
        pushw   %es
        movw    $0x3523, %ax
        int     $0x21
        movw    %bx, PreviousBreak
        movw    %es, PreviousBreak+2
        movw    $0x3524, %ax
        int     $0x21
        movw    %bx, PreviousCritical
        movw    %es, PreviousCritical+2
        popw    %es
        movb    $1, HandlersInstalled
        movw    $0x2523, %ax
        movw    $OnControlBreak, %dx
        int     $0x21
        movw    $0x2524, %ax
        movw    $OnCriticalError, %dx
        int     $0x21
        popw    %bx
        retl

# DosEndRun(): the previous handlers back. The Ctrl-C handler goes last, so
# that a Ctrl-C while the device-failure handler is put back still reaches
# the program's own.
        .globl  DosEndRun
DosEndRun:
        cmpb    $0, HandlersInstalled
        je      1f
        pushw   %ds
        ldsw    PreviousCritical, %dx
        movw    $0x2524, %ax
        int     $0x21
        ldsw    %cs:PreviousBreak, %dx  # DS is no longer the program's
        movw    $0x2523, %ax
        int     $0x21
        popw    %ds
        movb    $0, HandlersInstalled
1:      retl

# HandleIsNamedFile(handle, name, length): whether the standard handle is
# the file that the name names, as far as DOS tells, which is not which file
# a handle is but what it says of both. AL = 1, the same: the handle is a
# file, and the named file, opened for reading, has the same date and time
# of its last change and the same size, each handle's marks taken once DOS
# has committed what it holds for it. Two handles of one file agree in
# these only then; two different files seldom do (a copy that keeps the
# date and time does). The drive is no evidence: SUBST, JOIN, a network
# drive or a second mount show one folder under two letters.
# AL = 0, another, only where that is known: the handle is a device; the
# name opens a device, or a file with other marks; DOS says the name is a
# folder; or DOS says the name names nothing (2, file not found, or 3, path
# not found) and the patch's own open takes it whole (65 characters at
# most), so that the run can only end with "File not found".
# AL = 2, cannot tell, for every other outcome: any other error, a
# device-level failure, a DOS before 3.30, which cannot commit a handle, a
# longer name that does not open (DOS may fail to look up a long name that
# does name the file).
        .globl  HandleIsNamedFile
HandleIsNamedFile:
        pushw   %si
        pushw   %di
        pushw   %bx
        pushw   %bp
        movw    %cx, %bp                # the length
        subw    $16, %sp                # the marks of both, 8 bytes each
        movw    %sp, %di
        pushw   %dx
        call    FileMarks               # the handle's own
        popw    %dx                     # the name
        jc      3f                      # AL is the answer
        xchgw   %ax, %dx
        movw    %bp, %dx
        call    TerminateWhole
        movw    $0x3D00, %ax            # read only, compatibility sharing
        movw    $NameBuffer, %dx
        call    Dos
        jc      5f
        addw    $8, %di
        call    FileMarks
        pushf
        pushw   %ax
        movw    $0x3E00, %ax            # BX is still the handle FileMarks had
        call    Dos
        popw    %ax
        jnc     4f
        popf
        jmp     6f                      # the close failed
4:      popf
        jc      3f
        movw    %sp, %si
        leaw    8(%si), %di
        movw    $8, %cx
        repe cmpsb
        sete    %al
        jmp     3f
5:      orb     $1, %al                 # 2 and 3, the name names nothing
        cmpb    $3, %al
        je      7f
        movw    $0x4300, %ax            # attributes; DX is still the name
        call    Dos
        jc      6f
        notb    %cl
        testb   $0x10, %cl              # ZF: a folder, which no output is
        jmp     8f
7:      cmpw    $65, %bp
8:      movb    $0, %al
        jbe     3f
6:      movb    $2, %al
3:      addw    $16, %sp
        popw    %bp
        popw    %bx
        popw    %di
        popw    %si
        retl

# The marks of the file with handle AX, to the 8 bytes at DI: the time and
# the date, and the size, with the position put back. Carry set where they
# cannot be had, and AL then the answer: 0 for a device, which is no file
# at all, 2 for a failed call. Keeps DI; leaves the handle in BX.
# The date and time come last: DOSBox's commit does nothing, and a write it
# holds reaches the disk, and the date and time DOS gives, only with the
# first move of the position.
FileMarks:
        movw    %ax, %bx
        movw    $0x4400, %ax
        call    Dos
        jc      9f
        testb   $0x80, %dl              # a device
        movb    $0, %al
        stc
        jnz     2f
# What DOS still holds for the handle, written out and entered in the
# folder first (68h, commit, DOS 3.30 on): else the date, time and size
# are those from before a write that a parent made and DOS has not yet put
# on disk, while a fresh open of the name may see it written. A DOS before
# 3.30 does not know the call and leaves the carry as it was set: the
# marks cannot be made current there.
        movb    $0x68, %ah
        stc
        call    Dos
        jc      9f
        movw    $0x4201, %ax
        call    1f
        jc      9f
        pushw   %dx                     # the position, to go back to
        pushw   %ax
        movw    $0x4202, %ax
        call    1f
        movw    %ax, 4(%di)
        movw    %dx, 6(%di)
        popw    %dx
        popw    %cx
        jc      9f
        movw    $0x4200, %ax
        call    Dos
        jc      9f
        movw    $0x5700, %ax
        call    Dos
        movw    %cx, (%di)
        movw    %dx, 2(%di)
9:      movb    $2, %al                 # read only where carry is set
2:      ret
1:      xorw    %cx, %cx                # a move by 0
        xorw    %dx, %dx
        jmp     Dos

        .bss
        .globl  DeviceFailure
DeviceFailure:
        .skip   2                       # 150 plus the code, 0 for none
NameBuffer:
        .skip   128                     # the longest command tail, and a zero
PreviousBreak:
        .skip   4                       # offset, segment: as LDS takes them
PreviousCritical:
        .skip   4
HandlersInstalled:
        .skip   1
