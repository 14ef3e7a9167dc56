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

        cpu     386
        org     100h

        mov     sp, StackTop
        mov     ah, 4Ah                 ; keep only this program's memory
        mov     bx, (End - $$ + 100h + 15) / 16
        int     21h
        jc      Failed

        mov     si, 81h
        call    SkipBlanks
        cmp     byte [si], 'F'
        jne     .positioned
        inc     si
        mov     byte [Full], 1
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

        cmp     byte [Full], 0
        jne     FillTable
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
Full    db      0
; The environment is a copy of this one's; the tail; the two FCBs of this
; program's own prefix.
Params  dw      0, Tail, 0, 5Ch, 0, 6Ch, 0
Position dw     0
SavedSp dw      0
Tail    times 130 db 0
        times 256 db 0
StackTop:
End:
