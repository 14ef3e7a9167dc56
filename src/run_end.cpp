#include "run_end.h"

#include "console.h"
#include "platform.h"

uint16_t PendingIoError = 0;

namespace {

// Set once the closing steps have begun: the exit code is settled then, and
// a keyboard interrupt has nothing left to stop.
volatile bool Ending = false;

// "Runtime error 005 at 0002:0003." and a line end, straight to standard
// output: it follows whatever was on the line. It is written once at most,
// so the line is filled in where it stands.
char ReportLine[] = "Runtime error 000 at 0000:0000.\r\n";

void WriteReport(uint16_t number, CheckPlace at) {
    for (int i = 16; i >= 14; --i, number /= 10)
        ReportLine[i] = static_cast<char>('0' + number % 10);
    // The segment and the offset are one hexadecimal digit each.
    ReportLine[29] = "0123456789ABCDEF"[at & 15];
    ReportLine[24] = "0123456789ABCDEF"[at >> 4];
    platform::WriteDirect(reinterpret_cast<const uint8_t*>(ReportLine), sizeof ReportLine - 1);
}

// No check is made at this place, so it stands for an end without a report.
constexpr CheckPlace NoReport = 0;

// The closing steps. A fatal stop reports its exit code, the error number,
// with the place of the check. The report comes while the program's own
// handlers are still in place, so that no failure while it is written can
// prompt the user and no interrupt can take the run out of their hands.
[[noreturn]] void Finish(uint8_t exitCode, CheckPlace at) {
    Ending = true;
    PendingIoError = 0;
    (void)WriteOutHeldBack();  // a failure now changes nothing
    if (at != NoReport) WriteReport(exitCode, at);
    platform::EndRun();
    platform::Exit(exitCode);
}

[[noreturn]] void RunTimeErrorReport(uint16_t number, CheckPlace at) {
    // The report and the exit code both carry the low 8 bits.
    Finish(static_cast<uint8_t>(number), at);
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

// PendingIoError starts at 0, as all the program's state does.
void StartUp() {
    platform::BeginRun();
    StartConsole();
}

void EndProgram(uint8_t exitCode) { Finish(exitCode, NoReport); }

void KeyboardInterrupt() {
    if (Ending || DeferInterrupt()) return;
    Finish(ExitInterrupted, NoReport);
}
