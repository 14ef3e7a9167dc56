; The command-line words of the tests' own DOS programs: SkipBlanks moves SI
; past blanks; Number reads a decimal number at SI, after blanks, into AX,
; and leaves SI after it. Both change BX and CX as they go.

SkipBlanks:
        cmp     byte [si], ' '
        jne     .done
        inc     si
        jmp     SkipBlanks
.done:
        ret

; A decimal number at SI, after blanks; in AX.
Number:
        call    SkipBlanks
        xor     ax, ax
.digit:
        mov     bl, [si]
        sub     bl, '0'
        cmp     bl, 9
        ja      .done
        inc     si
        mov     cx, 10
        mul     cx
        xor     bh, bh
        add     ax, bx
        jmp     .digit
.done:
        ret
