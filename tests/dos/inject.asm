; INJECT.COM: a fault injector for testing LOREFIX.COM under DOS.
;
; Resident, it hooks int 21h and, once armed, counts the calls of the next
; program that runs (the first caller after the arming program has ended;
; only calls from that caller's code segment count). At the chosen call it
; makes one fault, as DOS would:
;   E  the call fails: CF set, AX = the value; the call is not made
;   C  a device-level failure: the current int 24h vector is called with AH =
;      the flags byte, AL = 2 (drive C), DI = the value with garbage in its
;      high byte, and its answer is taken as DOS 3.1+ takes it
;   B  a keyboard interrupt: the current int 23h vector is called with the
;      program's registers and stack; on IRET the call goes on. A value other
;      than 0 goes into the high half of ESP first, and the 512 bytes that
;      64 KiB times the value above the stack would address are watched
;   S  a short transfer: CF clear, AX = 0; the call is not made
;   U  a function DOS does not know, as DOS before 3.30 answers 68h: AL = 0,
;      the flags as the caller left them; the call is not made
;   N  nothing: the calls are only recorded
;   M  (first fault only; its call does not matter) every IOCTL 4400h that
;      DOS answers for a file, not a device, has the value ORed into DX: bit
;      6 (40h) is what MS-DOS reports of a file not written yet, as every
;      handle is right after > or >>, and DOSBox never does
; Every counted call is recorded (AX, BX, CX, DX and, for a write, the first
; byte written), and at the program's exit the int 23h and int 24h vectors.
;
;   INJECT I                         install, once
;   INJECT A call kind value flags [call kind value flags]
;                                    arm for the next program, with one fault
;                                    or two (numbers in decimal)
;   INJECT D                         write the record to REC.BIN
;
; The magic function AH = FEh talks to the resident copy.

        cpu     386
        org     100h

; AX = the code segment of the int 21h caller; to be used with AX pushed
; right after the entry (the stack then holds AX, IP, CS, FLAGS).
%macro  CallerCs 0
        push    bp
        mov     bp, sp
        mov     ax, [bp+6]
        pop     bp
%endmacro

; Copies interrupt vector %1 into the doubleword %2; ES must be 0.
%macro  SaveVector 2
        mov     ax, [es:%1*4]
        mov     [cs:%2], ax
        mov     ax, [es:%1*4+2]
        mov     [cs:%2+2], ax
%endmacro

        jmp     Main

; ---- resident part ----------------------------------------------------

Old21   dd      0
State   db      0               ; 0 idle, 1 arming, 2 waiting, 3 counting, 4 done, 5 launched
ExecCs  dw      0               ; the code segment that launched the program
; Two faults, each at its numbered call: call, kind, value, flags.
Slots   dw      0, 'N', 0, 0, 0, 'N', 0, 0
Kind    db      'N'             ; the fault being made
Value   dw      0
Flags   db      0
Saved24 db      0               ; AH of the device-level failure
Caller  dw      0               ; DS of the program, for the watched memory
WatchSeg dw     0
WatchOff dw     0

Rec:
RCount  dw      0               ; calls counted
RFired  db      0               ; the faults made
RAnswer db      0FFh            ; int 24h: 0 Ignore, 1 Retry, 2 Abort, 3 Fail, after DOS's rules
REnded  db      0               ; 1: the exit was seen; 2: ended by Abort
RClobber db     0               ; 1: the watched memory changed
RCs     dw      0               ; the program's code segment
RBefore23 dd    0
RBefore24 dd    0
RExit23 dd      0
RExit24 dd      0
RCalled dd      0               ; the int 23h or 24h vector the fault called
RShell23 db     0               ; 1: the shell's Ctrl-C handler was reached
RShell24 db     0               ; 1: the shell's critical-error handler (its prompt) was reached
RLogN   dw      0
LogMax  equ     400
RLog    times LogMax*10 db 0
RecEnd:

Handler:
        cmp     ah, 0FEh
        je      Magic
        cmp     byte [cs:State], 3
        je      Counting
        cmp     byte [cs:State], 5
        je      Launched
        cmp     byte [cs:State], 2
        je      Waiting
        cmp     byte [cs:State], 1
        jne     Chain
        cmp     ah, 4Ch                 ; the arming program ends
        jne     Chain
        mov     byte [cs:State], 2
Chain:
        jmp     far [cs:Old21]

; The shell launches the program through int 21h too: the program is the
; first caller from another code segment after the launch.
Waiting:
        cmp     ax, 4B00h
        jne     Chain
        call    StandInForTheShell
        push    ax
        CallerCs
        mov     [cs:ExecCs], ax
        pop     ax
        mov     byte [cs:State], 5
        jmp     Chain
Launched:
        push    ax
        CallerCs
        cmp     ax, [cs:ExecCs]
        je      .shell
        mov     [cs:RCs], ax
        mov     byte [cs:State], 3
.shell:
        pop     ax
        cmp     byte [cs:State], 3
        jne     Chain
Counting:
        push    ax
        CallerCs
        cmp     ax, [cs:RCs]
        pop     ax
        jne     Chain
        call    Record
        cmp     ah, 4Ch
        jne     .notexit
        mov     byte [cs:REnded], 1
        call    AtExit
        jmp     Chain
.notexit:
        cmp     ax, 4400h
        jne     .slots
        cmp     byte [cs:Slots+2], 'M'
        je      MarkFile
.slots:
        push    ax
        push    si
        mov     ax, [cs:RCount]
        mov     si, Slots
        cmp     ax, [cs:si]
        je      .fire
        add     si, 8
        cmp     ax, [cs:si]
        je      .fire
        pop     si
        pop     ax
        jmp     Chain
.fire:
        mov     al, [cs:si+2]
        mov     [cs:Kind], al
        mov     ax, [cs:si+4]
        mov     [cs:Value], ax
        mov     al, [cs:si+6]
        mov     [cs:Flags], al
        pop     si
        pop     ax
        inc     byte [cs:RFired]
        cmp     byte [cs:Kind], 'E'
        je      FailCall
        cmp     byte [cs:Kind], 'S'
        je      ShortCall
        cmp     byte [cs:Kind], 'U'
        je      UnknownCall
        cmp     byte [cs:Kind], 'C'
        je      DeviceFailure
        cmp     byte [cs:Kind], 'B'
        je      KeyboardInterrupt
        jmp     Chain

; The call made, and a file's device word given the bits of the first
; fault's value.
MarkFile:
        pushf
        call    far [cs:Old21]
        jc      ReturnCarry
        test    dl, 80h
        jnz     ReturnClear
        or      dx, [cs:Slots+4]
        jmp     ReturnClear

FailCall:
        mov     ax, [cs:Value]
ReturnCarry:
        push    bp
        mov     bp, sp
        or      word [bp+6], 1
        pop     bp
        iret
UnknownCall:
        mov     al, 0
        iret
ShortCall:
        xor     ax, ax
ReturnClear:
        push    bp
        mov     bp, sp
        and     word [bp+6], 0FFFEh
        pop     bp
        iret

DeviceFailure:
        pusha
        push    ds
        push    es
        mov     [cs:Saved24], ah
        xor     ax, ax
        mov     es, ax
        SaveVector 24h, RCalled
        mov     ah, [cs:Flags]
        mov     al, 2
        mov     di, [cs:Value]
        or      di, 0A500h              ; DOS leaves the high byte undefined
        xor     si, si
        mov     bp, si
        pushf
        call    far [es:24h*4]
        ; DOS 3.1+: an answer that is not allowed becomes Fail, and Fail
        ; that is not allowed becomes Abort.
        mov     ah, [cs:Flags]
        cmp     al, 0
        jne     .retry
        test    ah, 20h
        jnz     .decided
        mov     al, 3
.retry:
        cmp     al, 1
        jne     .fail
        test    ah, 10h
        jnz     .decided
        mov     al, 3
.fail:
        cmp     al, 3
        jne     .decided
        test    ah, 08h
        jnz     .decided
        mov     al, 2
.decided:
        mov     [cs:RAnswer], al
        pop     es
        pop     ds
        cmp     byte [cs:RAnswer], 1
        je      .doretry
        cmp     byte [cs:RAnswer], 2
        je      .abort
        cmp     byte [cs:RAnswer], 0
        je      .ignore
        popa
        mov     ax, 53h                 ; failed through int 24h
        jmp     ReturnCarry
.doretry:
        popa
        jmp     Chain
.ignore:
        popa
        cmp     ah, 3Fh
        je      .transfer
        cmp     ah, 40h
        jne     ReturnClear
.transfer:
        mov     ax, cx                  ; as if all was moved
        jmp     ReturnClear
.abort:
        popa
        mov     byte [cs:REnded], 2
        call    AtExit
        mov     ax, 4C00h
        jmp     Chain

KeyboardInterrupt:
        pusha
        push    es
        xor     ax, ax
        mov     es, ax
        SaveVector 23h, RCalled
        cmp     word [cs:Value], 0
        je      .plain
        ; Fill the memory that a stack access through ESP with this high
        ; half would reach.
        mov     ax, [cs:Value]
        shl     ax, 12
        mov     bx, ss
        add     ax, bx
        mov     [cs:WatchSeg], ax
        mov     es, ax
        mov     di, sp
        sub     di, 512
        mov     [cs:WatchOff], di
        mov     cx, 256
        mov     ax, 5AA5h
        cld
        rep     stosw
.plain:
        pop     es
        popa
        cmp     word [cs:Value], 0
        je      .call
        mov     [cs:SavedEax], eax
        mov     ax, [cs:Value]
        shl     eax, 16
        mov     ax, sp
        mov     esp, eax
        mov     eax, [cs:SavedEax]
.call:
        pushf
        push    ax
        push    es
        xor     ax, ax
        mov     es, ax
        SaveVector 23h, Jump23
        pop     es
        pop     ax
        call    far [cs:Jump23]
        and     esp, 0FFFFh
        jmp     Chain

SavedEax dd     0
Jump23  dd      0

; The shell's own handlers, as the program finds them: a Ctrl-C that reaches
; this one would have ended the program the shell's way, a device-level
; failure that reaches this one would have asked Abort, Retry, Fail. Both are
; noted, and the run goes on (Fail, for the second).
Shell23:
        mov     byte [cs:RShell23], 1
        iret
Shell24:
        mov     byte [cs:RShell24], 1
        mov     al, 3
        iret

; Put in place as the program is launched, so that its program segment
; prefix takes them as the vectors to put back.
StandInForTheShell:
        push    ax
        push    es
        xor     ax, ax
        mov     es, ax
        cli
        mov     word [es:23h*4], Shell23
        mov     [es:23h*4+2], cs
        mov     word [es:24h*4], Shell24
        mov     [es:24h*4+2], cs
        sti
        mov     word [cs:RBefore23], Shell23
        mov     [cs:RBefore23+2], cs
        mov     word [cs:RBefore24], Shell24
        mov     [cs:RBefore24+2], cs
        pop     es
        pop     ax
        ret

; Appends AX, BX, CX, DX and, for a write, the first byte at DS:DX.
Record:
        inc     word [cs:RCount]
        push    si
        push    ax
        mov     si, [cs:RLogN]
        cmp     si, LogMax
        jae     .full
        inc     word [cs:RLogN]
        imul    si, si, 10
        add     si, RLog
        mov     [cs:si], ax
        mov     [cs:si+2], bx
        mov     [cs:si+4], cx
        mov     [cs:si+6], dx
        mov     byte [cs:si+8], 0
        cmp     ah, 40h
        jne     .full
        push    bx
        mov     bx, dx
        mov     al, [bx]
        pop     bx
        mov     [cs:si+8], al
.full:
        pop     ax
        pop     si
        ret

; The vectors as the program leaves them, and the watched memory.
AtExit:
        push    ax
        push    es
        push    di
        push    cx
        xor     ax, ax
        mov     es, ax
        SaveVector 23h, RExit23
        SaveVector 24h, RExit24
        mov     byte [cs:State], 4
        cmp     word [cs:WatchSeg], 0
        je      .done
        mov     es, [cs:WatchSeg]
        mov     di, [cs:WatchOff]
        mov     cx, 256
.check:
        cmp     word [es:di], 5AA5h
        je      .same
        mov     byte [cs:RClobber], 1
.same:
        add     di, 2
        loop    .check
.done:
        pop     cx
        pop     di
        pop     es
        pop     ax
        ret

Magic:
        cmp     al, 0
        jne     .arm
        mov     ax, 'OK'
        iret
.arm:
        cmp     al, 1
        jne     .get
        ; DS:SI: the two slots
        push    es
        push    di
        push    cx
        push    cs
        pop     es
        mov     di, Slots
        mov     cx, 8
        cld
        rep     movsw
        pop     cx
        pop     di
        pop     es
        push    es
        push    di
        push    cs
        pop     es
        mov     di, Rec
        push    cx
        mov     cx, RecEnd - Rec
        xor     al, al
        cld
        rep     stosb
        pop     cx
        mov     byte [cs:RAnswer], 0FFh
        mov     word [cs:WatchSeg], 0
        pop     di
        pop     es
        mov     byte [cs:State], 1
        iret
.get:
        push    cs
        pop     es
        mov     bx, Rec
        mov     cx, RecEnd - Rec
        iret

ResidentEnd:

; ---- transient part ---------------------------------------------------

Main:
        mov     si, 81h
        call    SkipBlanks
        lodsb
        and     al, 0DFh
        cmp     al, 'I'
        je      Install
        cmp     al, 'A'
        je      Arm
        cmp     al, 'D'
        je      Dump
        mov     al, 2
        jmp     Exit

Install:
        mov     ax, 0FE00h
        int     21h
        cmp     ax, 'OK'
        je      .already
        mov     ax, 3521h
        int     21h
        mov     [Old21], bx
        mov     [Old21+2], es
        mov     ax, 2521h
        mov     dx, Handler
        int     21h
        mov     dx, (ResidentEnd - $$ + 100h + 15) / 16
        mov     ax, 3100h
        int     21h
.already:
        xor     al, al
        jmp     Exit

Arm:
        mov     di, ArmSlots
        call    Slot
        call    Slot
        mov     si, ArmSlots
        mov     ax, 0FE01h
        int     21h
        xor     al, al
        jmp     Exit

Dump:
        mov     ax, 0FE02h
        int     21h
        push    es
        push    bx
        push    cx
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, RecName
        int     21h
        jc      .failed
        mov     bx, ax
        pop     cx
        pop     dx
        pop     ds
        mov     ah, 40h
        int     21h
        push    cs
        pop     ds
        mov     ah, 3Eh
        int     21h
        xor     al, al
        jmp     Exit
.failed:
        mov     al, 3
Exit:
        mov     ah, 4Ch
        int     21h

; One fault from the command line at SI into DI: call, kind, value, flags.
; A missing one is call 0, which never comes.
Slot:
        call    Number
        stosw
        call    SkipBlanks
        lodsb
        cmp     al, 0Dh
        jne     .kind
        dec     si
        mov     al, 'N'
.kind:
        and     al, 0DFh
        xor     ah, ah
        stosw
        call    Number
        stosw
        call    Number
        stosw
        ret

%include "number.asm"

RecName db      'REC.BIN', 0
ArmSlots times 8 dw 0
