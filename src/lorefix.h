// The rules of LOREFIX that depend on nothing but their input.
#pragma once

#include <stdint.h>

#include "platform.h"

// Divides a command line into words: a word is a run of characters with codes
// 33 to 255, and any run of codes 0 to 32 separates. There is no quoting.
// Words after the third are dropped; missing ones are empty. When the line
// may have been cut short at its end, a word that reaches the end, and a
// missing one, may have been cut, and WholeWords says so.
Arguments SplitCommandLine(Text line, bool mayBeCut);

// The code that START or END stands for: a decimal number, or a hexadecimal
// one after '$', with at most one sign and blanks only before it. Gives true
// and the code when it is one of 1 to 255, false for anything else.
bool DelimiterValue(Text text, uint8_t* code);
