// How a DOS screen shows each byte, for consoles that speak UTF-8.
#pragma once

#include <stdint.h>

#include "platform.h"

// The Unicode character that code page 437 shows for a byte: the box and
// accented characters above 127, and the screen's pictures for the control
// codes (1 is a smiling face, 13 a note, 127 a house; 0 shows as a blank).
uint16_t Cp437Glyph(uint8_t byte);

// Writes the UTF-8 form of a character of the Basic Multilingual Plane and
// gives the number of bytes (1 to 3).
uint8_t EncodeUtf8(uint16_t codePoint, uint8_t* out);

// The bytes that show one character on a console that speaks UTF-8 as a DOS
// screen would show it: code page 437's picture for a byte listed from the
// target, for the upper half of the program's own texts and for the control
// codes of a name, C1 controls in UTF-8 among them; every other byte as it
// is. A name's bytes come one after another, in order, and a byte that may
// begin a C1 control is held back until the next one comes, so the number
// given is 0 to 6.
uint8_t ShowAsUtf8(uint8_t byte, platform::Shown as, uint8_t* out);
