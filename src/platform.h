// The one doorway between the portable program and the system it runs on.
// There is a POSIX implementation, a DOS one and a Windows one; the rest of
// the program never calls the system and never sees errno.
//
// Every operation that can fail returns an error number in the program's own
// numbering (DOS's numbers, which the POSIX and Windows layers map onto), 0
// for success.
#pragma once

#include <stdint.h>

// A run of bytes that the program does not own: an argument, a literal.
struct Text {
    const char* bytes;
    uint32_t length;
};

struct Arguments {
    Text Word[3];  // the first three words of the command line; empty when absent
    // The words before this one are known to be whole. A system that cuts a
    // long command line short without a word gives a smaller number: the
    // word the cut may have fallen in, or the first one it may have lost.
    uint8_t WholeWords = 3;
};

namespace platform {

// A small number for an open file, as under DOS; a layer whose system hands
// out something else keeps its own table.
using Handle = int;

inline constexpr Handle StandardOutput = 1;
inline constexpr Handle StandardError = 2;

// Origins of MoveFilePointer, numbered as DOS numbers them.
enum class Origin : uint8_t { Start = 0, Current = 1, End = 2 };

// The longest file name that is handed to OpenExisting.
uint32_t FileNameLimit();

// Opens an existing file for reading and writing; never creates or truncates.
uint16_t OpenExisting(Text name, Handle* handle);
// Each of these gives its result through the pointer only where it
// succeeds.
// From the start the offset is an unsigned position; from Current and End it
// counts as signed. Gives the position reached.
uint16_t MoveFilePointer(Handle handle, uint32_t offset, Origin origin, uint32_t* position);
uint16_t Read(Handle handle, uint8_t* buffer, uint16_t count, uint16_t* done);
uint16_t Write(Handle handle, const uint8_t* buffer, uint16_t count, uint16_t* done);
uint16_t Close(Handle handle);

// True when standard output is a character device rather than a file.
bool StandardOutputIsDevice();

// What a byte on the console is: a character of the program's own texts, a
// byte of a file name as the user gave it, or a byte listed from the target.
enum class Shown : uint8_t { Text, Name, Listed };

// The bytes that show one character on this console. Gives their number (at
// most 6; 0 where the byte is held back until the next one shows what it
// begins).
uint8_t EncodeForConsole(uint8_t byte, Shown as, uint8_t* out);

// Whether the standard handle `which` (output or error) is a file and
// `name` names that very file, so that text written there would land in it.
// Unknown where the handle is a file and the name cannot be looked up (it is
// too long for the system, or a folder on its way may not be searched): the
// caller then writes nothing there. A handle that is no file, and a name
// that names no file at all, are Different.
enum class Sameness : uint8_t { Different = 0, Same = 1, Unknown = 2 };
Sameness StandardHandleIs(Handle which, Text name);
// One line on standard error, the only text that ever goes there; the layer
// adds its line end.
void WriteErrorLine(Text line);

// Writes straight to standard output, past all held-back text; failures are
// not reported.
void WriteDirect(const uint8_t* bytes, uint16_t count);

// BeginRun puts the program's handlers for the keyboard interrupt and for
// device-level failures in place (and makes whatever else the system needs
// safe before anything is opened); EndRun puts the previous handlers back.
void BeginRun();
void EndRun();

[[noreturn]] void Exit(uint8_t code);

}  // namespace platform

// Provided by the program, called by the platform.
[[noreturn]] void RunLorefix(const Arguments& arguments);
void KeyboardInterrupt();  // from the platform's interrupt handler
