#include "target_file.h"

uint16_t PendingIoError = 0;

namespace {

bool ConsoleIsDevice = false;

// Held-back console text. The keyboard-interrupt handler writes it out from
// the middle of whatever the program was doing, so a byte is stored before
// the count admits it, and a write-out already under way is never repeated by
// the handler: the handler leaves word, and the write-out ends the run as soon
// as it is done.
constexpr uint16_t HeldBackSize = 128;
uint8_t HeldBack[HeldBackSize];
volatile uint16_t HeldCount = 0;
volatile bool WritingOut = false;
volatile bool InterruptWaiting = false;

bool TargetOpen = false;
platform::Handle TargetHandle = 0;

void Fail(uint16_t number) { PendingIoError = number; }

[[noreturn]] void Finish(uint8_t exitCode, const CheckPlace* reportAt, uint16_t number);

// Returns the error number of the write, 0 when all went well.
uint16_t WriteOutHeldBack() {
    WritingOut = true;
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    uint16_t count = HeldCount;
    uint16_t done = count;
    uint16_t error = 0;
    if (count != 0) error = platform::Write(platform::StandardOutput, HeldBack, count, &done);
    HeldCount = 0;
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    WritingOut = false;
    if (InterruptWaiting) {
        InterruptWaiting = false;
        Finish(ExitInterrupted, nullptr, 0);
    }
    if (error != 0) return error;
    // A terminal may take less than it was given; a file that does is full.
    if (done < count && !ConsoleIsDevice) return ShortWrite;
    return 0;
}

void Hold(uint8_t value) {
    if (PendingIoError != 0) return;
    HeldBack[HeldCount] = value;
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    HeldCount = HeldCount + 1;
    if (HeldCount == HeldBackSize) {
        uint16_t error = WriteOutHeldBack();
        if (error != 0) Fail(error);
    }
}

void Put(uint8_t value, bool listed) {
    uint8_t encoded[3];
    uint8_t count = platform::EncodeForConsole(value, listed, encoded);
    for (uint8_t i = 0; i < count; ++i) Hold(encoded[i]);
}

// "Runtime error 005 at 0002:0003." and a line end, straight to standard
// output: it follows whatever was on the line.
void WriteReport(uint16_t number, CheckPlace at) {
    char line[] = "Runtime error 000 at 0000:0000.\r\n";
    for (int i = 16; i >= 14; --i, number /= 10) line[i] = static_cast<char>('0' + number % 10);
    uint32_t place = static_cast<uint32_t>(at.Segment) << 16 | at.Offset;
    for (int i = 29; i >= 21; --i) {
        if (i == 25) continue;  // the colon
        line[i] = "0123456789ABCDEF"[place & 15];
        place >>= 4;
    }
    platform::WriteDirect(reinterpret_cast<const uint8_t*>(line), sizeof line - 1);
}

[[noreturn]] void Finish(uint8_t exitCode, const CheckPlace* reportAt, uint16_t number) {
    PendingIoError = 0;
    (void)WriteOutHeldBack();  // a failure now changes nothing
    platform::EndRun();
    if (reportAt != nullptr) WriteReport(number, *reportAt);
    platform::Exit(exitCode);
}

[[noreturn]] void RunTimeErrorReport(uint16_t number, CheckPlace at) {
    // The report and the exit code both carry the low 8 bits.
    number &= 0xFF;
    Finish(static_cast<uint8_t>(number), &at, number);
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
    ConsoleIsDevice = platform::StandardOutputIsDevice();
    PendingIoError = 0;
    TargetOpen = false;
}

void EndProgram(uint8_t exitCode) { Finish(exitCode, nullptr, 0); }

void KeyboardInterrupt() {
    if (WritingOut) {
        InterruptWaiting = true;
        return;
    }
    Finish(ExitInterrupted, nullptr, 0);
}

const char* PutText(const char* text, char end) {
    while (*text != '\0' && *text != end) Put(static_cast<uint8_t>(*text++), false);
    return *text == '\0' ? text : text + 1;
}

void PutName(Text name) {
    for (uint32_t i = 0; i < name.length; ++i) Hold(static_cast<uint8_t>(name.bytes[i]));
}

void PutListedByte(uint8_t value) { Put(value, true); }

void PutLineEnd() {
    Hold('\r');
    Hold('\n');
}

void EndStatement() {
    if (!ConsoleIsDevice || PendingIoError != 0) return;
    uint16_t error = WriteOutHeldBack();
    if (error != 0) Fail(error);
}

namespace TargetFile {

namespace {
bool Usable() {
    if (!TargetOpen) Fail(FileNotOpen);
    return TargetOpen;
}
}  // namespace

void Open(Text name) {
    uint16_t error = platform::OpenExisting(name, &TargetHandle);
    if (error != 0) {
        Fail(error);
        return;
    }
    TargetOpen = true;
}

uint32_t Size() {
    if (!Usable()) return 0;
    // Three moves, so that the position is where it was.
    uint32_t here = 0;
    uint32_t end = 0;
    uint32_t back = 0;
    uint16_t error = platform::MoveFilePointer(TargetHandle, 0, platform::Origin::Current, &here);
    if (error == 0) error = platform::MoveFilePointer(TargetHandle, 0, platform::Origin::End, &end);
    if (error == 0)
        error = platform::MoveFilePointer(TargetHandle, here, platform::Origin::Start, &back);
    if (error != 0) Fail(error);
    return end;
}

void Seek(uint32_t position) {
    if (!Usable()) return;
    uint32_t reached = 0;
    uint16_t error =
        platform::MoveFilePointer(TargetHandle, position, platform::Origin::Start, &reached);
    if (error != 0) Fail(error);
}

uint8_t ReadByte() {
    if (!Usable()) return 0;
    uint8_t value = 0;
    uint16_t done = 0;
    uint16_t error = platform::Read(TargetHandle, &value, 1, &done);
    if (error != 0)
        Fail(error);
    else if (done != 1)
        Fail(ReadPastEnd);
    return value;
}

void WriteByte(uint8_t value) {
    if (!Usable()) return;
    uint16_t done = 0;
    uint16_t error = platform::Write(TargetHandle, &value, 1, &done);
    if (error != 0)
        Fail(error);
    else if (done != 1)
        Fail(ShortWrite);
}

void Close() {
    if (!Usable()) return;
    TargetOpen = false;
    uint16_t error = platform::Close(TargetHandle);
    if (error != 0) Fail(error);
}

}  // namespace TargetFile
