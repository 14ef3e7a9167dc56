// The system services of LOREFIX.COM: DOS's own, through int 21h. DOS's error
// numbers pass through unchanged; a device-level failure, which DOS reports
// through int 24h, becomes 150 plus its device code.
#include "lorefix.h"
#include "platform.h"

// Shared with the interrupt entries in start.S.
extern "C" {
extern const uint8_t Psp[256];
volatile uint8_t CriticalErrorCode;  // 0 to 31
volatile uint8_t CriticalErrorSeen;
void OnControlBreak();
void OnCriticalError();
}

namespace {

constexpr uint32_t NameLimit = 65;
char NameBuffer[NameLimit + 1];

struct Registers {
    uint16_t ax, bx, cx, dx;
};

uint16_t Offset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

// Gives 0, or the error number of a call that DOS failed. A device-level
// failure fails the call even where the handler had to answer Ignore and
// DOS reports success.
uint16_t CallDos(Registers& r) {
    CriticalErrorSeen = 0;
    bool carry;
    asm volatile("int $0x21"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(carry)
                 :
                 : "memory");
    if (CriticalErrorSeen) return static_cast<uint16_t>(150 + CriticalErrorCode);
    return carry ? r.ax : 0;
}

struct Vector {
    uint16_t segment, offset;
};
Vector PreviousBreak, PreviousCritical;
bool HandlersInstalled = false;

Vector GetVector(uint8_t number) {
    uint16_t ax = static_cast<uint16_t>(0x3500 | number);
    uint16_t segment, offset;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w1\n\tpopw %%es"
                 : "+a"(ax), "=c"(segment), "=b"(offset)
                 :
                 : "memory");
    return Vector{segment, offset};
}

void SetVector(uint8_t number, Vector v) {
    uint16_t ax = static_cast<uint16_t>(0x2500 | number);
    asm volatile("pushw %%ds\n\tmovw %w2, %%ds\n\tint $0x21\n\tpopw %%ds"
                 : "+a"(ax)
                 : "d"(v.offset), "c"(v.segment)
                 : "memory");
}

uint16_t CodeSegment() {
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}

uint16_t Transfer(uint16_t function, platform::Handle handle, const void* buffer, uint16_t count,
                  uint16_t* done) {
    Registers r{function, static_cast<uint16_t>(handle), count, Offset(buffer)};
    uint16_t error = CallDos(r);
    if (error == 0) *done = r.ax;
    return error;
}

}  // namespace

extern "C" void DosControlBreak() { KeyboardInterrupt(); }

// The compiler may call these for copies and clearing, even after link-time
// optimisation has run.
extern "C" __attribute__((used)) void* memcpy(void* to, const void* from, uint32_t count) {
    void* start = to;
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
    return start;
}

extern "C" __attribute__((used)) void* memset(void* to, int value, uint32_t count) {
    void* start = to;
    asm volatile("rep stosb" : "+D"(to), "+c"(count) : "a"(value) : "memory");
    return start;
}

namespace platform {

uint32_t FileNameLimit() { return NameLimit; }

uint16_t OpenExisting(Text name, Handle* handle) {
    if (name.length > NameLimit) return 3;
    memcpy(NameBuffer, name.bytes, name.length);
    NameBuffer[name.length] = '\0';
    Registers r{0x3D02, 0, 0, Offset(NameBuffer)};  // read/write, compatibility sharing
    uint16_t error = CallDos(r);
    if (error == 0) *handle = r.ax;
    return error;
}

uint16_t MoveFilePointer(Handle handle, uint32_t offset, Origin origin, uint32_t* position) {
    Registers r{static_cast<uint16_t>(0x4200 | static_cast<uint8_t>(origin)),
                static_cast<uint16_t>(handle), static_cast<uint16_t>(offset >> 16),
                static_cast<uint16_t>(offset)};
    uint16_t error = CallDos(r);
    if (error == 0) *position = static_cast<uint32_t>(r.dx) << 16 | r.ax;
    return error;
}

uint16_t Read(Handle handle, uint8_t* buffer, uint16_t count, uint16_t* done) {
    return Transfer(0x3F00, handle, buffer, count, done);
}

uint16_t Write(Handle handle, const uint8_t* buffer, uint16_t count, uint16_t* done) {
    return Transfer(0x4000, handle, buffer, count, done);
}

uint16_t Close(Handle handle) {
    Registers r{0x3E00, static_cast<uint16_t>(handle), 0, 0};
    return CallDos(r);
}

bool StandardOutputIsDevice() {
    Registers r{0x4400, StandardOutput, 0, 0};
    return CallDos(r) == 0 && (r.dx & 0x80) != 0;
}

uint8_t EncodeForConsole(uint8_t byte, Shown, uint8_t* out) {
    out[0] = byte;
    return 1;
}

// DOS tells nothing of which file a redirection opened.
bool StandardOutputIs(Text) { return false; }
void WriteErrorLine(const char*) {}

// Direct console output, one character at a time.
void WriteDirect(const uint8_t* bytes, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        Registers r{0x0600, 0, 0, bytes[i]};
        (void)CallDos(r);
    }
}

// The handlers count as installed as soon as the previous ones are known: a
// Ctrl-C during the second set already reaches the program's own handler,
// and that must put both back.
void BeginRun() {
    PreviousBreak = GetVector(0x23);
    PreviousCritical = GetVector(0x24);
    HandlersInstalled = true;
    uint16_t cs = CodeSegment();
    SetVector(0x23, Vector{cs, Offset(reinterpret_cast<const void*>(&OnControlBreak))});
    SetVector(0x24, Vector{cs, Offset(reinterpret_cast<const void*>(&OnCriticalError))});
}

// The keyboard-interrupt handler goes last, so that a Ctrl-C while the
// device-failure handler is put back still reaches the program's own.
void EndRun() {
    if (!HandlersInstalled) return;
    SetVector(0x24, PreviousCritical);
    SetVector(0x23, PreviousBreak);
    HandlersInstalled = false;
}

void Exit(uint8_t code) {
    uint16_t ax = static_cast<uint16_t>(0x4C00 | code);
    asm volatile("int $0x21" : : "a"(ax));
    __builtin_unreachable();
}

}  // namespace platform

extern "C" [[noreturn]] void DosMain() {
    // The command tail: its length at 80h, the text from 81h, ended by CR.
    uint32_t length = Psp[0x80];
    if (length > 127) length = 127;
    RunLorefix(SplitCommandLine(Text{reinterpret_cast<const char*>(Psp + 0x81), length}));
}
