// The system services of LOREFIX.COM: DOS's own, through int 21h, each made
// by a routine of dos_calls.S. DOS's error numbers pass through unchanged; a
// device-level failure, which DOS reports through int 24h, becomes 150 plus
// its device code.
#include "lorefix.h"
#include "platform.h"

// Shared with start.S and dos_calls.S.
extern "C" {
extern const uint8_t Psp[256];

uint16_t DosOpen(const char* name, uint32_t length, uint16_t function, platform::Handle* handle);
uint16_t DosMove(platform::Handle handle, uint32_t offset, platform::Origin origin,
                 uint32_t* position);
uint16_t DosTransfer(uint16_t function, platform::Handle handle, const void* buffer, uint16_t count,
                     uint16_t* done);
uint16_t DosClose(platform::Handle handle);
bool DosIsDevice(platform::Handle handle);
void DosDirect(const uint8_t* bytes, uint16_t count);
void DosErrorLine(const char* bytes, uint32_t count);
void DosBeginRun();
void DosEndRun();
platform::Sameness HandleIsNamedFile(platform::Handle handle, const char* name, uint32_t length);
}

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

// The longest name DOS takes, the path included; a longer one is never
// opened cut short.
uint32_t FileNameLimit() { return 65; }

uint16_t OpenExisting(Text name, Handle* handle) {
    return DosOpen(name.bytes, name.length, 0x3D02, handle);  // read/write, compatibility sharing
}

uint16_t MoveFilePointer(Handle handle, uint32_t offset, Origin origin, uint32_t* position) {
    return DosMove(handle, offset, origin, position);
}

uint16_t Read(Handle handle, uint8_t* buffer, uint16_t count, uint16_t* done) {
    return DosTransfer(0x3F00, handle, buffer, count, done);
}

uint16_t Write(Handle handle, const uint8_t* buffer, uint16_t count, uint16_t* done) {
    return DosTransfer(0x4000, handle, buffer, count, done);
}

uint16_t Close(Handle handle) { return DosClose(handle); }

bool StandardOutputIsDevice() { return DosIsDevice(StandardOutput); }

uint8_t EncodeForConsole(uint8_t byte, Shown, uint8_t* out) {
    out[0] = byte;
    return 1;
}

// DOS tells nothing of which file a redirection opened; what it does tell of
// both is compared instead, and where that cannot be had, the answer is
// that it cannot tell.
Sameness StandardHandleIs(Handle which, Text name) {
    return HandleIsNamedFile(which, name.bytes, name.length);
}

void WriteErrorLine(Text line) { DosErrorLine(line.bytes, line.length); }

void WriteDirect(const uint8_t* bytes, uint16_t count) { DosDirect(bytes, count); }

void BeginRun() { DosBeginRun(); }

void EndRun() { DosEndRun(); }

void Exit(uint8_t code) {
    uint16_t ax = static_cast<uint16_t>(0x4C00 | code);
    asm volatile("int $0x21" : : "a"(ax));
    __builtin_unreachable();
}

}  // namespace platform

extern "C" [[noreturn]] void DosMain() {
    // The command tail: its length at 80h, the text from 81h, ended by CR.
    // DOS keeps at most 126 characters of it and cuts a longer line short
    // without a word (a shell that keeps the whole line elsewhere says 127),
    // so a tail that fills the room may have lost its end.
    uint32_t length = Psp[0x80];
    if (length > 127) length = 127;
    RunLorefix(
        SplitCommandLine(Text{reinterpret_cast<const char*>(Psp + 0x81), length}, length >= 126));
}
