#include "console.h"

#include "run_end.h"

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

void Hold(uint8_t value) {
    if (PendingIoError != 0) return;
    uint16_t count = HeldCount;
    HeldBack[count] = value;
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    // An interrupt that comes in between ends the run and never returns
    // here, so the count read above still stands.
    HeldCount = ++count;
    if (count == HeldBackSize) {
        uint16_t error = WriteOutHeldBack();
        if (error != 0) PendingIoError = error;
    }
}

void Put(uint8_t value, platform::Shown as) {
    uint8_t encoded[6];
    uint8_t count = platform::EncodeForConsole(value, as, encoded);
    for (uint8_t i = 0; i < count; ++i) Hold(encoded[i]);
}

}  // namespace

void StartConsole() { ConsoleIsDevice = platform::StandardOutputIsDevice(); }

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
        EndProgram(ExitInterrupted);
    }
    if (error != 0) return error;
    // A terminal may take less than it was given; a file that does is full.
    if (done < count && !ConsoleIsDevice) return ShortWrite;
    return 0;
}

bool DeferInterrupt() {
    if (!WritingOut) return false;
    InterruptWaiting = true;
    return true;
}

const char* PutText(const char* text, char end) {
    while (*text != '\0' && *text != end) Put(static_cast<uint8_t>(*text++), platform::Shown::Text);
    return *text == '\0' ? text : text + 1;
}

void PutName(Text name) {
    for (uint32_t i = 0; i < name.length; ++i)
        Put(static_cast<uint8_t>(name.bytes[i]), platform::Shown::Name);
}

void PutListedByte(uint8_t value) { Put(value, platform::Shown::Listed); }

// Through the console's encoding, so that a name's last byte, held back
// there, goes out before the line ends.
void PutLineEnd() {
    Put('\r', platform::Shown::Text);
    Put('\n', platform::Shown::Text);
}

void EndStatement() {
    if (!ConsoleIsDevice || PendingIoError != 0) return;
    uint16_t error = WriteOutHeldBack();
    if (error != 0) PendingIoError = error;
}
