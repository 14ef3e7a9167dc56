#include "run_end.h"

#include "console.h"
#include "platform.h"

uint16_t PendingIoError = 0;

namespace {

// Set once the closing steps have begun: the exit code is settled then, and
// a keyboard interrupt has nothing left to stop.
volatile bool Ending = false;

// "Runtime error 005 at 0002:0003." and a line end, straight to standard
// output: it follows whatever was on the line.
void WriteReport(uint16_t number, CheckPlace at) {
    char line[] = "Runtime error 000 at 0000:0000.\r\n";
    for (int i = 16; i >= 14; --i, number /= 10) line[i] = static_cast<char>('0' + number % 10);
    uint32_t place = static_cast<uint32_t>(at >> 8) << 16 | (at & 0xFF);
    for (int i = 29; i >= 21; --i) {
        if (i == 25) continue;  // the colon
        line[i] = "0123456789ABCDEF"[place & 15];
        place >>= 4;
    }
    platform::WriteDirect(reinterpret_cast<const uint8_t*>(line), sizeof line - 1);
}

// The closing steps. The report comes while the program's own handlers are
// still in place, so that no failure while it is written can prompt the user
// and no interrupt can take the run out of their hands.
[[noreturn]] void Finish(uint8_t exitCode, bool report, CheckPlace at, uint16_t number) {
    Ending = true;
    PendingIoError = 0;
    (void)WriteOutHeldBack();  // a failure now changes nothing
    if (report) WriteReport(number, at);
    platform::EndRun();
    platform::Exit(exitCode);
}

[[noreturn]] void RunTimeErrorReport(uint16_t number, CheckPlace at) {
    // The report and the exit code both carry the low 8 bits.
    number &= 0xFF;
    Finish(static_cast<uint8_t>(number), true, at, number);
}

}  // namespace

uint16_t TakeIoError() {
    uint16_t number = PendingIoError;
    PendingIoError = 0;
    return number;
}

void CheckIo(CheckPlace at) {
    if (PendingIoError != 0) RunTimeErrorReport(PendingIoError, at);
}

void StartUp() {
    platform::BeginRun();
    StartConsole();
    PendingIoError = 0;
}

void EndProgram(uint8_t exitCode) { Finish(exitCode, false, 0, 0); }

void KeyboardInterrupt() {
    if (Ending || DeferInterrupt()) return;
    Finish(ExitInterrupted, false, 0, 0);
}
