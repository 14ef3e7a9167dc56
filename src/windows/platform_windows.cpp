// The system services of LOREFIX on Windows, through the Win32 API alone.
// Windows numbers its failures as DOS does, so most numbers pass through
// unchanged; the device-level ones become 150 plus DOS's device code.
#include <windows.h>

#include "cp437.h"
#include "long_name.h"
#include "unopened_name.h"
#include "lorefix.h"
#include "platform.h"
#include "wtf8.h"

namespace {

// The program's handles are small numbers: 1 is standard output, 3 the
// target.
constexpr platform::Handle TargetSlot = 3;
HANDLE Handles[4] = {};

constexpr uint32_t NameLimit = 32767;  // UTF-16 units, with the \\?\ form
wchar_t NameBuffer[NameLimit + 1];
uint32_t NameLength = 0;
wchar_t FolderBuffer[NameLimit + 1];
wchar_t LongBuffer[NameLimit + 1];

bool OutputIsConsole = false;
bool OutputIsDevice = false;
bool TargetIsFile = false;
bool InterruptHandled = false;
HANDLE MainThread = nullptr;
volatile LONG InterruptTaken = 0;

uint16_t ErrorNumber(DWORD error) {
    if (error >= 19 && error <= 31) return static_cast<uint16_t>(150 + (error - 19));
    switch (error) {
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_DISK_FULL:
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
        case ERROR_PIPE_NOT_CONNECTED:
            return 101;
    }
    if (error >= 1 && error <= 88) return static_cast<uint16_t>(error);
    return 162;  // general failure
}

uint16_t LastError() { return ErrorNumber(GetLastError()); }

// The name as Windows wants it, in NameBuffer; false when it is too long.
bool Terminate(Text name) {
    uint32_t used = 0;
    uint32_t units = DecodeWtf8(reinterpret_cast<const uint8_t*>(name.bytes), name.length,
                                NameBuffer, NameLimit + 1, &used);
    if (used != name.length || units > NameLimit) return false;
    NameBuffer[units] = L'\0';
    NameLength = units;
    return true;
}

// The name to hand to Windows; nullptr when it is too long. Win32 refuses a
// full name of MAX_PATH units or more, so such a name goes in its long form
// (\\?\...); a shorter one goes as it was given, for Windows to treat as
// it treats every name (devices such as NUL included).
const wchar_t* WindowsName(Text name) {
    if (!Terminate(name)) return nullptr;
    // A name such as D:PROG.EXE is taken from that drive's own current folder.
    DWORD folder = 0;
    if (IsDriveRelative(NameBuffer, NameLength)) {
        const wchar_t drive[] = {NameBuffer[0], L':', L'\0'};
        folder = GetFullPathNameW(drive, NameLimit + 1, FolderBuffer, nullptr);
    } else {
        folder = GetCurrentDirectoryW(NameLimit + 1, FolderBuffer);
    }
    if (folder == 0 || folder > NameLimit) return NameBuffer;  // Windows will say why
    uint32_t length =
        LongForm(NameBuffer, NameLength, FolderBuffer, folder, LongBuffer, NameLimit + 1);
    return length == 0 || length < ShortNameLimit ? NameBuffer : LongBuffer;
}

// A console takes UTF-16: the UTF-8 that the program shows it is decoded
// here, and a character cut off at the end of one write waits for the next.
uint8_t Pending[4];
uint32_t PendingCount = 0;

uint16_t WriteConsoleText(const uint8_t* buffer, uint16_t count) {
    uint8_t bytes[4 + 512];
    uint32_t total = 0;
    for (uint32_t i = 0; i < PendingCount; ++i) bytes[total++] = Pending[i];
    for (uint16_t i = 0; i < count && total < sizeof bytes; ++i) bytes[total++] = buffer[i];
    wchar_t units[2 * sizeof bytes];
    uint32_t used = 0;
    uint32_t length = DecodeWtf8(bytes, total, units, sizeof units / sizeof units[0], &used);
    PendingCount = total - used;
    for (uint32_t i = 0; i < PendingCount; ++i) Pending[i] = bytes[used + i];
    DWORD written = 0;
    if (length != 0 &&
        !WriteConsoleW(Handles[platform::StandardOutput], units, length, &written, nullptr))
        return LastError();
    return 0;
}

// Two handles of one file agree in all of these; where one of them cannot
// be learnt, the files count as one.
bool SameAttributes(HANDLE a, HANDLE b) {
    FILE_BASIC_INFO p, q;
    FILE_STANDARD_INFO r, t;
    if (!GetFileInformationByHandleEx(a, FileBasicInfo, &p, sizeof p) ||
        !GetFileInformationByHandleEx(b, FileBasicInfo, &q, sizeof q) ||
        !GetFileInformationByHandleEx(a, FileStandardInfo, &r, sizeof r) ||
        !GetFileInformationByHandleEx(b, FileStandardInfo, &t, sizeof t))
        return true;
    return p.CreationTime.QuadPart == q.CreationTime.QuadPart &&
           p.LastWriteTime.QuadPart == q.LastWriteTime.QuadPart &&
           r.EndOfFile.QuadPart == t.EndOfFile.QuadPart && r.NumberOfLinks == t.NumberOfLinks;
}

// The same volume and file index. A handle that Windows (or Wine, for a
// file on tmpfs or one it was handed by the system below) cannot name the
// volume of gives serial number 0, and files on two volumes may share an
// index; the file's size, times and link count then tell them apart. Where
// nothing can be learnt, the file counts as the same, which refuses the run
// rather than risk console text in the target.
bool SameFile(HANDLE a, HANDLE b) {
    FILE_ID_INFO x, y;
    if (GetFileInformationByHandleEx(a, FileIdInfo, &x, sizeof x) &&
        GetFileInformationByHandleEx(b, FileIdInfo, &y, sizeof y)) {
        for (size_t i = 0; i < sizeof x.FileId.Identifier; ++i)
            if (x.FileId.Identifier[i] != y.FileId.Identifier[i]) return false;
        if (x.VolumeSerialNumber != 0 && y.VolumeSerialNumber != 0)
            return x.VolumeSerialNumber == y.VolumeSerialNumber;
        return SameAttributes(a, b);
    }
    BY_HANDLE_FILE_INFORMATION p, q;  // before Windows 8
    return GetFileInformationByHandle(a, &p) && GetFileInformationByHandle(b, &q) &&
           p.dwVolumeSerialNumber == q.dwVolumeSerialNumber &&
           p.nFileIndexHigh == q.nFileIndexHigh && p.nFileIndexLow == q.nFileIndexLow;
}

BOOL WINAPI OnControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    // The first one ends the run (or leaves word for the write-out under way
    // to do so); any later one has nothing left to do.
    if (InterlockedExchange(&InterruptTaken, 1) != 0) return TRUE;
    // The handler runs on a thread of its own: the program is stopped where
    // it is, as an interrupt stops it on the other systems.
    SuspendThread(MainThread);
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(MainThread, &context);  // returns once it has stopped
    KeyboardInterrupt();
    ResumeThread(MainThread);
    return TRUE;
}

}  // namespace

namespace platform {

uint32_t FileNameLimit() { return 0xFFFFFFFF; }  // the open decides

uint16_t OpenExisting(Text name, Handle* handle) {
    const wchar_t* windowsName = WindowsName(name);
    if (windowsName == nullptr) return 3;
    HANDLE file =
        CreateFileW(windowsName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    Handles[TargetSlot] = file;
    TargetIsFile = GetFileType(file) == FILE_TYPE_DISK;
    *handle = TargetSlot;
    return 0;
}

uint16_t MoveFilePointer(Handle handle, uint32_t offset, Origin origin, uint32_t* position) {
    // A device or a pipe has no length: as under DOS, its position is 0, and
    // the size test refuses it in its own words.
    if (handle == TargetSlot && !TargetIsFile) {
        *position = 0;
        return 0;
    }
    LARGE_INTEGER distance;
    distance.QuadPart =
        origin == Origin::Start ? static_cast<LONGLONG>(offset) : static_cast<int32_t>(offset);
    LARGE_INTEGER reached;
    const DWORD method = origin == Origin::Start     ? FILE_BEGIN
                         : origin == Origin::Current ? FILE_CURRENT
                                                     : FILE_END;
    if (!SetFilePointerEx(Handles[handle], distance, &reached, method)) return LastError();
    // A position past 4 GiB must not pass for its low 32 bits.
    *position =
        reached.QuadPart > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(reached.QuadPart);
    return 0;
}

uint16_t Read(Handle handle, uint8_t* buffer, uint16_t count, uint16_t* done) {
    DWORD n = 0;
    if (!ReadFile(Handles[handle], buffer, count, &n, nullptr)) return LastError();
    *done = static_cast<uint16_t>(n);
    return 0;
}

uint16_t Write(Handle handle, const uint8_t* buffer, uint16_t count, uint16_t* done) {
    if (handle == StandardOutput && OutputIsConsole) {
        *done = count;
        return WriteConsoleText(buffer, count);
    }
    DWORD n = 0;
    if (!WriteFile(Handles[handle], buffer, count, &n, nullptr)) return LastError();
    *done = static_cast<uint16_t>(n);
    return 0;
}

uint16_t Close(Handle handle) {
    if (!CloseHandle(Handles[handle])) return LastError();
    return 0;
}

bool StandardOutputIsDevice() { return OutputIsDevice; }

uint8_t EncodeForConsole(uint8_t byte, Shown as, uint8_t* out) {
    if (OutputIsConsole) return ShowAsUtf8(byte, as, out);
    out[0] = byte;
    return 1;
}

Sameness StandardHandleIs(Handle which, Text name) {
    HANDLE handle =
        which == StandardOutput ? Handles[StandardOutput] : GetStdHandle(STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        GetFileType(handle) != FILE_TYPE_DISK)
        return Sameness::Different;
    const wchar_t* windowsName = WindowsName(name);
    HANDLE named = windowsName == nullptr
                       ? INVALID_HANDLE_VALUE
                       : CreateFileW(windowsName, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return AnswerForUnopenedName(windowsName != nullptr, GetLastError(), NameBuffer, NameLength);
    const bool same = SameFile(named, handle);
    CloseHandle(named);
    return same ? Sameness::Same : Sameness::Different;
}

void WriteErrorLine(Text text) {
    char line[128];
    DWORD length = 0;
    for (uint32_t i = 0; i < text.length && length < sizeof line - 2; ++i)
        line[length++] = text.bytes[i];
    line[length++] = '\r';
    line[length++] = '\n';
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, length, &written, nullptr);
}

void WriteDirect(const uint8_t* bytes, uint16_t count) {
    uint16_t done = 0;
    (void)Write(StandardOutput, bytes, count, &done);
}

void BeginRun() {
    Handles[StandardOutput] = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // GetFileType calls NUL a character device too; only a console has a mode.
    OutputIsConsole = GetConsoleMode(Handles[StandardOutput], &mode) != 0;
    const DWORD type = GetFileType(Handles[StandardOutput]);
    OutputIsDevice = OutputIsConsole || type == FILE_TYPE_CHAR;

    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &MainThread,
                    THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, 0);
    // A process started with Ctrl-C disabled (CREATE_NEW_PROCESS_GROUP, or a
    // parent that ignores it) keeps it so: Windows calls no handler for it
    // then. Ctrl-Break still comes.
    InterruptHandled = SetConsoleCtrlHandler(OnControl, TRUE) != 0;
}

void EndRun() {
    if (InterruptHandled) SetConsoleCtrlHandler(OnControl, FALSE);
    InterruptHandled = false;
}

void Exit(uint8_t code) { ExitProcess(code); }

}  // namespace platform
