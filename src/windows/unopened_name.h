// What a name that did not open says of a standard handle's file: whether
// text written to the handle could land in the file the name would open.
#pragma once

#include <stdint.h>

#include "platform.h"

// True when the last part of the name is one that Windows keeps for a
// device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9), in any case and
// with or without an extension: such a name opens a device, never a file on
// disk. COM0 and LPT0 are no devices.
bool NamesDevice(const wchar_t* name, uint32_t length);

// The answer where the name did not open for the comparison: `taken` is
// false where Windows cannot take the name at all; `error` is the number
// Windows gave for the failed open. Another file where the name names
// nothing (not there, or no name Windows takes) or a device; cannot tell
// for any other failure (access denied, a sharing violation), where the
// file may well be the handle's.
platform::Sameness AnswerForUnopenedName(bool taken, uint32_t error, const wchar_t* name,
                                         uint32_t length);
