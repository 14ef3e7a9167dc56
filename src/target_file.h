// The target file, the console, and how every failure of either ends the run.
//
// A failing operation does not stop the program by itself: it leaves its
// error number in PendingIoError. The caller tests it at once with CheckIo,
// which ends the run with a report line naming the place of the check; the
// open alone is tested with TakeIoError, so that its caller can say why.
#pragma once

#include <stdint.h>

#include "platform.h"

// Where a failure was found: printed as XXXX:YYYY in the report line.
struct CheckPlace {
    uint16_t Segment;
    uint16_t Offset;
};

// Error numbers of the program's own.
inline constexpr uint16_t ReadPastEnd = 100;
inline constexpr uint16_t ShortWrite = 101;
inline constexpr uint16_t FileNotOpen = 103;

// Exit codes of the orderly ends.
inline constexpr uint8_t ExitDone = 0;
inline constexpr uint8_t ExitNotChanged = 1;  // the target could not be used
inline constexpr uint8_t ExitInterrupted = 255;

extern uint16_t PendingIoError;

uint16_t TakeIoError();
void CheckIo(CheckPlace at);

void StartUp();
[[noreturn]] void EndProgram(uint8_t exitCode);

// The open target, one-byte records, no buffer of its own.
namespace TargetFile {
void Open(Text name);
uint32_t Size();
void Seek(uint32_t position);
uint8_t ReadByte();
void WriteByte(uint8_t value);
void Close();
}  // namespace TargetFile

// Console output statements. A statement is any number of Put calls closed by
// EndStatement; on a character device its text goes out then, on a file it is
// held back until 128 bytes have gathered or the program ends. While an error
// is pending nothing is written.
// Program text up to `end` or the terminating zero; gives the place after it.
const char* PutText(const char* text, char end);
void PutName(Text name);            // a name as the user gave it, byte for byte
void PutListedByte(uint8_t value);  // a byte read from the target, shown as it is
void PutLineEnd();
void EndStatement();
