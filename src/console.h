// Console output statements, on standard output.
//
// A statement is any number of Put calls closed by EndStatement. On a
// character device its text goes out then; on a file it is held back until
// 128 bytes have gathered or the program ends. While an error is pending
// nothing is written; a failed write leaves its number pending.
#pragma once

#include <stdint.h>

#include "platform.h"

// Program text up to `end` or the terminating zero; gives the place after it.
const char* PutText(const char* text, char end);
void PutName(Text name);            // a name as the user gave it
void PutListedByte(uint8_t value);  // a byte read from the target, shown as it is
void PutLineEnd();
void EndStatement();

// For the start and the end of a run.
void StartConsole();
// Writes out the held-back text; gives the error number of the write, 0 when
// all went well.
uint16_t WriteOutHeldBack();
// True when a write-out is under way: it then ends the run as an interrupt
// would, as soon as it is done, so that no text goes out twice.
bool DeferInterrupt();
