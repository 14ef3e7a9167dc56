// How a run ends, and how every failure leads there.
//
// A failing file or console operation does not stop the program by itself:
// it leaves its error number in PendingIoError. The caller tests it at once
// with CheckIo, which ends the run with a report line naming the place of the
// check; the open alone is tested with TakeIoError, so that its caller can
// say why. Every end, orderly, fatal or interrupted, takes the same closing
// steps.
#pragma once

#include <stdint.h>

// Where a failure was found: a segment in the high four bits and an offset
// in the low four, printed as 000S:000O in the report line. A small number
// of the machine's own width, so that each of the many checks costs little.
using CheckPlace = unsigned;
constexpr CheckPlace Place(uint8_t segment, uint8_t offset) {
    return static_cast<CheckPlace>(segment << 4 | offset);
}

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
