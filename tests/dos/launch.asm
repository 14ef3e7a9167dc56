; LAUNCH.COM: runs C:\LOREFIX.COM as a parent program may, and ends with
; LOREFIX's exit code (254 where it could not be run). LOREFIX.COM gets
; " words..." as its tail.
;
;   LAUNCH position words...   standard output a handle of OUT.TXT (in the
;                              current folder), positioned inside the file
;   LAUNCH F words...          standard output PROG.EXE (in the current
;                              folder), open for writing at its end, and
;                              every other handle LOREFIX.COM inherits (5
;                              to 19) taken, as by a parent that holds many
;                              files open: LOREFIX.COM can open nothing
;   LAUNCH W words...          standard output PROG.EXE, open for reading
;                              and writing, its own first two bytes written
;                              back to it through that handle and the
;                              position left after them: a write that DOS
;                              may still hold
;   LAUNCH V words...          the same, and the position then moved (by 0
;                              from where it is)
;   LAUNCH O words...          the same as W with OUT.TXT
;   LAUNCH C words...          standard output closed
;   LAUNCH S size words...     standard output as given; LOREFIX.COM gets a
;                              block of exactly `size` paragraphs, with
;                              this program's memory after it. Afterwards
;                              the memory chain is walked: 253 where it is
;                              broken

        cpu     386
        org     100h

        mov     sp, StackTop
        mov     ah, 4Ah                 ; keep only this program's memory
        mov     bx, (End - $$ + 100h + 15) / 16
        int     21h
        jc      Failed

        mov     si, 81h
        call    SkipBlanks
        mov     al, [si]
        cmp     al, 'A'
        jb      .positioned
        mov     [Mode], al
        inc     si
        cmp     al, 'S'
        jne     .tail
        call    Number
        mov     [Block], ax
        jmp     .tail
.positioned:
        call    Number
        mov     [Position], ax
.tail:
        mov     di, Tail + 1
        xor     cx, cx
.copy:
        lodsb
        cmp     al, 0Dh
        je      .copied
        stosb
        inc     cx
        jmp     .copy
.copied:
        mov     al, 0Dh
        stosb
        mov     [Tail], cl

        mov     al, [Mode]
        cmp     al, 'F'
        je      FillTable
        cmp     al, 'S'
        je      SmallBlock
        cmp     al, 'C'
        je      Closed
        mov     dx, Target
        cmp     al, 'O'
        je      Written
        cmp     al, 'W'
        je      Written
        cmp     al, 'V'
        je      Written
        mov     ax, 3D02h
        mov     dx, Output
        int     21h
        jc      Failed
        mov     bx, ax
        mov     ax, 4200h
        xor     cx, cx
        mov     dx, [Position]
        int     21h
        jc      Failed
        call    MakeOutput
        jmp     Run

; More handles than a program starts with, PROG.EXE at its end as standard
; output, and handles 5 to 19 all taken by NUL.
FillTable:
        mov     ah, 67h
        mov     bx, 30
        int     21h
        jc      Failed
        mov     ax, 3D01h
        mov     dx, Target
        int     21h
        jc      Failed
        mov     bx, ax
        mov     ax, 4202h
        xor     cx, cx
        xor     dx, dx
        int     21h
        jc      Failed
        call    MakeOutput
.fill:
        mov     ax, 3D00h
        mov     dx, Nul
        int     21h
        jc      Failed
        cmp     ax, 19
        jb      .fill
        jmp     Run

; The file named at DX becomes standard output, and its first two bytes are
; written back to it through that handle.
Written:
        cmp     al, 'O'
        jne     .open
        mov     dx, Output
.open:
        mov     ax, 3D02h
        int     21h
        jc      Failed
        mov     bx, ax
        call    MakeOutput
        mov     bx, 1
        mov     ah, 3Fh
        mov     cx, 2
        mov     dx, Two
        int     21h
        jc      Failed
        mov     ax, 4200h
        xor     cx, cx
        xor     dx, dx
        int     21h
        jc      Failed
        mov     ah, 40h
        mov     cx, 2
        mov     dx, Two
        int     21h
        jc      Failed
        cmp     byte [Mode], 'V'
        jne     Run
        mov     ax, 4201h
        xor     cx, cx
        xor     dx, dx
        int     21h
        jc      Failed
        jmp     Run

Closed:
        mov     ah, 3Eh
        mov     bx, 1
        int     21h
        jc      Failed
        jmp     Run

; Free memory laid out as a hole for the environment's copy, which DOS
; makes first, a paragraph kept, then the block of the wanted size, and
; all the rest kept, upper memory and every small free block too: the
; block is then the largest free one, which DOS gives a .COM program, and
; memory of this program's follows it. The hole is cut from the largest
; block, so that the three lie in this order.
SmallBlock:
        call    TakeTheRest
        mov     es, [Hole]
        mov     ah, 4Ah
        mov     bx, 40
        int     21h
        jc      Failed
        mov     bx, 1
        call    Allocate
        mov     bx, [Block]
        call    Allocate
        mov     [Small], ax
        call    TakeTheRest
        mov     es, [Small]
        mov     ah, 49h
        int     21h
        jc      Failed
        mov     es, [Hole]
        mov     ah, 49h
        int     21h
        jc      Failed
        push    cs
        pop     es
        jmp     Run

; Allocates the largest free block until none is left; the first one's
; segment in Hole, where none is set yet.
TakeTheRest:
        mov     ah, 48h
        mov     bx, 0FFFFh
        int     21h                     ; fails, and gives the largest
        or      bx, bx
        jz      .taken
        call    Allocate
        cmp     word [Hole], 0
        jne     TakeTheRest
        mov     [Hole], ax
        jmp     TakeTheRest
.taken:
        ret

; BX paragraphs; the segment in AX.
Allocate:
        mov     ah, 48h
        int     21h
        jc      Failed
        ret

; Walks the memory chain from its first block: each block's mark is M or
; Z, and Z ends it. 253 where a mark is anything else.
CheckChain:
        mov     ah, 52h
        int     21h
        mov     ax, [es:bx-2]
        mov     cx, 2000
.next:
        mov     es, ax
        mov     dl, [es:0]
        cmp     dl, 'Z'
        je      .whole
        cmp     dl, 'M'
        jne     .broken
        add     ax, [es:3]
        inc     ax
        loop    .next
.broken:
        mov     ax, 4CFDh
        int     21h
.whole:
        push    cs
        pop     es
        ret

; The handle in BX becomes standard output, and is closed itself.
MakeOutput:
        mov     ah, 46h
        mov     cx, 1
        int     21h
        jc      Failed
        mov     ah, 3Eh
        int     21h
        ret

Run:

        mov     [Params + 4], cs
        mov     [Params + 8], cs
        mov     [Params + 12], cs
        mov     [SavedSp], sp
        mov     ax, 4B00h
        mov     dx, Program
        mov     bx, Params
        push    cs
        pop     es
        int     21h
        cli
        mov     bx, cs
        mov     ss, bx
        mov     sp, [cs:SavedSp]
        sti
        push    cs
        pop     ds
        jc      Failed
        cmp     byte [Mode], 'S'
        jne     .ended
        call    CheckChain
.ended:
        mov     ah, 4Dh
        int     21h
        mov     ah, 4Ch
        int     21h
Failed:
        mov     ax, 4CFEh
        int     21h

%include "number.asm"

Program db      'C:\LOREFIX.COM', 0
Output  db      'OUT.TXT', 0
Target  db      'PROG.EXE', 0
Nul     db      'NUL', 0
Mode    db      0
Block   dw      0
Hole    dw      0
Small   dw      0
Two     dw      0
; The environment is a copy of this one's; the tail; the two FCBs of this
; program's own prefix.
Params  dw      0, Tail, 0, 5Ch, 0, 6Ch, 0
Position dw     0
SavedSp dw      0
Tail    times 130 db 0
        times 256 db 0
StackTop:
End:
