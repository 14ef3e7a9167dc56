// Windows names are UTF-16, the program's texts bytes. A name travels
// through the program as WTF-8: UTF-8 that also carries a lone surrogate, so
// that every name Windows can hold comes back unchanged.
#pragma once

#include <stdint.h>

// Gives the number of bytes written to `out` (at most `room`; the units that
// do not fit are dropped).
uint32_t EncodeWtf8(const wchar_t* units, uint32_t count, char* out, uint32_t room);

// Decodes whole characters from `in`; gives the number of UTF-16 units
// written to `out` (at most `room`) and, in `used`, the number of bytes taken.
// A sequence cut off at the end is left for the next call; a byte that
// starts no sequence stands for itself, as code page 437 would show it.
uint32_t DecodeWtf8(const uint8_t* in, uint32_t count, wchar_t* out, uint32_t room, uint32_t* used);
