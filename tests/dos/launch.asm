; LAUNCH.COM: runs C:\LOREFIX.COM as a parent program may, with standard
; output a handle of OUT.TXT (in the current folder) already positioned
; inside the file, and ends with LOREFIX's exit code (254 where it could not
; be run).
;
;   LAUNCH position words...     LOREFIX.COM gets " words..." as its tail

        cpu     386
        org     100h

        mov     sp, StackTop
        mov     ah, 4Ah                 ; keep only this program's memory
        mov     bx, (End - $$ + 100h + 15) / 16
        int     21h
        jc      Failed

        mov     si, 81h
        call    Number
        mov     [Position], ax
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
        mov     ah, 46h                 ; the handle becomes standard output
        mov     cx, 1
        int     21h
        jc      Failed
        mov     ah, 3Eh
        int     21h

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
; The environment is a copy of this one's; the tail; the two FCBs of this
; program's own prefix.
Params  dw      0, Tail, 0, 5Ch, 0, 6Ch, 0
Position dw     0
SavedSp dw      0
Tail    times 130 db 0
        times 256 db 0
StackTop:
End:
