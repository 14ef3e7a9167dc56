// The system services of LOREFIX compiled to WebAssembly. The system is the
// JavaScript that runs it (lorefix.js): it holds the one file the user chose,
// in memory, and the console. Each service is one imported function, and
// each failure comes back as an error number in DOS's numbering.
#include "cp437.h"
#include "lorefix.h"
#include "patch_map.h"
#include "platform.h"

#define IMPORTED(name) __attribute__((import_module("lorefix"), import_name(name)))

extern "C" {
// The file: it opens only under the name it was chosen by.
IMPORTED("open") uint16_t FileOpen(const char* name, uint32_t length);
IMPORTED("seek") uint16_t FileSeek(uint32_t offset, uint32_t origin, uint32_t* position);
IMPORTED("read") uint16_t FileRead(uint8_t* buffer, uint32_t count, uint32_t* done);
IMPORTED("write") uint16_t FileWrite(const uint8_t* buffer, uint32_t count, uint32_t* done);
IMPORTED("close") uint16_t FileClose();
// The console, written as the file is, and what it is: ConsoleIsDevice
// (each statement shows at once), ConsoleIsUtf8 (a screen that shows code
// page 437 as pictures), or neither: a file or a pipe, which gets the
// program's own bytes.
IMPORTED("console") uint16_t ConsoleWrite(const uint8_t* bytes, uint32_t count, uint32_t* done);
IMPORTED("console_mode") uint32_t ConsoleMode();
// A runner that puts the console into standard handles of its own says
// whether one of them is the named file: 0 no, 1 yes, 2 it cannot tell. A
// page has none.
IMPORTED("handle_is") uint32_t HandleIs(uint32_t which, const char* name, uint32_t length);
// The runner's standard error.
IMPORTED("error_line") void ErrorLine(const char* text, uint32_t length);
// Ends the run at once: it never returns here.
[[noreturn]] IMPORTED("exit") void ExitRun(uint32_t code);

// What the compiler may call for copies and clearing.
__attribute__((used)) void* memcpy(void* to, const void* from, unsigned long count) {
    auto* t = static_cast<uint8_t*>(to);
    const auto* f = static_cast<const uint8_t*>(from);
    while (count-- != 0) *t++ = *f++;
    return to;
}

__attribute__((used)) void* memset(void* to, int value, unsigned long count) {
    auto* t = static_cast<uint8_t*>(to);
    while (count-- != 0) *t++ = static_cast<uint8_t>(value);
    return to;
}
}

namespace {

// The file's handle, as DOS would hand out the first free one.
constexpr platform::Handle FileHandle = 5;

constexpr uint32_t ConsoleIsDevice = 1;
constexpr uint32_t ConsoleIsUtf8 = 2;
uint32_t Console = 0;

// As long as on POSIX systems, so that the same names open on both.
constexpr uint32_t NameLimit = 4095;

}  // namespace

namespace platform {

uint32_t FileNameLimit() { return NameLimit; }

uint16_t OpenExisting(Text name, Handle* handle) {
    uint16_t error = FileOpen(name.bytes, name.length);
    if (error == 0) *handle = FileHandle;
    return error;
}

uint16_t MoveFilePointer(Handle, uint32_t offset, Origin origin, uint32_t* position) {
    return FileSeek(offset, static_cast<uint32_t>(origin), position);
}

uint16_t Read(Handle, uint8_t* buffer, uint16_t count, uint16_t* done) {
    uint32_t n = 0;
    uint16_t error = FileRead(buffer, count, &n);
    *done = static_cast<uint16_t>(n);
    return error;
}

uint16_t Write(Handle handle, const uint8_t* buffer, uint16_t count, uint16_t* done) {
    uint32_t n = 0;
    uint16_t error = handle == StandardOutput ? ConsoleWrite(buffer, count, &n)
                                              : FileWrite(buffer, count, &n);
    *done = static_cast<uint16_t>(n);
    return error;
}

uint16_t Close(Handle) { return FileClose(); }

bool StandardOutputIsDevice() { return (Console & ConsoleIsDevice) != 0; }

uint8_t EncodeForConsole(uint8_t byte, Shown as, uint8_t* out) {
    if ((Console & ConsoleIsUtf8) != 0) return ShowAsUtf8(byte, as, out);
    out[0] = byte;
    return 1;
}

Sameness StandardHandleIs(Handle which, Text name) {
    uint32_t answer = HandleIs(static_cast<uint32_t>(which), name.bytes, name.length);
    return answer <= 2 ? static_cast<Sameness>(answer) : Sameness::Unknown;
}

void WriteErrorLine(Text line) { ErrorLine(line.bytes, line.length); }

void WriteDirect(const uint8_t* bytes, uint16_t count) {
    uint32_t done = 0;
    (void)ConsoleWrite(bytes, count, &done);
}

// The system side delivers a keyboard interrupt through the export below,
// from inside the service it was making; there is no device-level failure
// to catch.
void BeginRun() { Console = ConsoleMode(); }
void EndRun() {}

void Exit(uint8_t code) { ExitRun(code); }

}  // namespace platform

// The entry: the three words of the command line, laid in memory by the
// caller. A missing word has length 0.
extern "C" __attribute__((export_name("run"))) void Run(const char* name, uint32_t nameLength,
                                                        const char* start, uint32_t startLength,
                                                        const char* end, uint32_t endLength) {
    Arguments arguments;
    arguments.Word[0] = Text{name, nameLength};
    arguments.Word[1] = Text{start, startLength};
    arguments.Word[2] = Text{end, endLength};
    RunLorefix(arguments);
}

// A keyboard interrupt, delivered from inside a service: it ends the run
// there, or leaves word for the console write under way to end it.
extern "C" __attribute__((export_name("interrupt"))) void Interrupt() { KeyboardInterrupt(); }

// The rule for START and END, for a page that shows what a text stands for
// before the run: the code, or -1 when the text would be refused.
extern "C" __attribute__((export_name("value"))) int32_t Value(const char* text, uint32_t length) {
    uint8_t code = 0;
    return DelimiterValue(Text{text, length}, &code) ? code : -1;
}

// How a DOS screen draws a byte, for a page that shows code page 437.
extern "C" __attribute__((export_name("glyph"))) uint32_t Glyph(uint32_t byte) {
    return Cp437Glyph(static_cast<uint8_t>(byte));
}

// The build LOREFIX knows, for a page that says what file it holds: its
// size, and the k-th of its 17 places (0 to 15 the delimiters in the order
// of a listing, 16 the video-mode byte), and the value written there.
extern "C" __attribute__((export_name("known_size"))) uint32_t KnownSize() {
    return PatchMap.ExpectedSize;
}

extern "C" __attribute__((export_name("place"))) uint32_t Place(uint32_t k) {
    return k < DelimiterCount ? DelimiterPosition(static_cast<int>(k)) : PatchMap.VideoPatchPosition;
}

extern "C" __attribute__((export_name("video_byte"))) uint32_t VideoByte() {
    return PatchMap.VideoPatchByte;
}
