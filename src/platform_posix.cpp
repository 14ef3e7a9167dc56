// The system services of LOREFIX on Linux and other POSIX systems. Error
// numbers are mapped onto DOS's, so that a number means the same in every
// build of the program.
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cp437.h"
#include "platform.h"

namespace {

constexpr uint32_t NameLimit = 4095;  // PATH_MAX, less the terminating zero
char NameBuffer[NameLimit + 1];

bool OutputIsDevice = false;
bool OutputKnown = false;
struct stat OutputStatus;  // taken once, at the start
bool ShowsUtf8 = false;
bool InterruptHandled = false;
struct sigaction PreviousInterrupt;

uint16_t ErrorNumber(int error) {
    switch (error) {
        case ENOENT:
            return 2;
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ETXTBSY:
            return 5;
        case EBADF:
            return 6;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
        case EPIPE:
            return 101;
        // Device-level failures: 150 plus DOS's device code.
        case EROFS:
            return 150;  // write-protected
        case ENXIO:
        case ENODEV:
#ifdef ENOMEDIUM
        case ENOMEDIUM:
#endif
            return 152;  // not ready
        default:
            return 162;  // general failure, EIO among them
    }
}

// The name as the system wants it, in NameBuffer; false when it is too long.
bool Terminate(Text name) {
    if (name.length > NameLimit) return false;
    if (name.length != 0) memcpy(NameBuffer, name.bytes, name.length);
    NameBuffer[name.length] = '\0';
    return true;
}

extern "C" void OnInterrupt(int) { KeyboardInterrupt(); }

// True when the name of a locale says UTF-8 after its dot: "en_US.UTF-8",
// "de_DE.utf8", "sr_RS.UTF-8@latin".
bool NamesUtf8(const char* locale) {
    const char* codeset = strchr(locale, '.');
    if (codeset == nullptr) return false;
    const char* utf8 = "utf8";
    for (++codeset; *codeset != '\0' && *codeset != '@'; ++codeset) {
        if (*codeset == '-') continue;
        if (*utf8 == '\0' || (*codeset | 0x20) != *utf8) return false;
        ++utf8;
    }
    return *utf8 == '\0';
}

bool LocaleIsUtf8() {
    if (setlocale(LC_CTYPE, "") != nullptr) return strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    // The locale is not installed here (the static program may run on a
    // system other than the one it was built on); the variable that decides
    // still says what the terminal speaks.
    constexpr const char* Deciding[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* variable : Deciding) {
        const char* locale = getenv(variable);
        if (locale != nullptr && *locale != '\0') return NamesUtf8(locale);
    }
    return false;
}

}  // namespace

namespace platform {

uint32_t FileNameLimit() { return NameLimit; }

uint16_t OpenExisting(Text name, Handle* handle) {
    if (!Terminate(name)) return 3;
    int fd = open(NameBuffer, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return ErrorNumber(errno);
    *handle = fd;
    return 0;
}

uint16_t MoveFilePointer(Handle handle, uint32_t offset, Origin origin, uint32_t* position) {
    off_t where = origin == Origin::Start ? lseek(handle, static_cast<off_t>(offset), SEEK_SET)
                  : origin == Origin::Current
                      ? lseek(handle, static_cast<int32_t>(offset), SEEK_CUR)
                      : lseek(handle, static_cast<int32_t>(offset), SEEK_END);
    // A pipe, a terminal or a socket has no length: as under DOS, its
    // position is 0, and the size test refuses it in its own words.
    if (where < 0 && errno == ESPIPE) where = 0;
    if (where < 0) return ErrorNumber(errno);
    // A position past 4 GiB must not pass for its low 32 bits.
    *position = where > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(where);
    return 0;
}

uint16_t Read(Handle handle, uint8_t* buffer, uint16_t count, uint16_t* done) {
    ssize_t n = read(handle, buffer, count);
    if (n < 0) return ErrorNumber(errno);
    *done = static_cast<uint16_t>(n);
    return 0;
}

uint16_t Write(Handle handle, const uint8_t* buffer, uint16_t count, uint16_t* done) {
    ssize_t n = write(handle, buffer, count);
    if (n < 0) return ErrorNumber(errno);
    *done = static_cast<uint16_t>(n);
    return 0;
}

uint16_t Close(Handle handle) { return close(handle) == 0 ? 0 : ErrorNumber(errno); }

bool StandardOutputIsDevice() { return OutputIsDevice; }

uint8_t EncodeForConsole(uint8_t byte, Shown as, uint8_t* out) {
    if (ShowsUtf8) return ShowAsUtf8(byte, as, out);
    out[0] = byte;
    return 1;
}

// The same device and inode, through whatever name, link or /dev/fd entry.
bool StandardHandleIs(Handle which, Text name) {
    struct stat handle, named;
    if (which == StandardOutput) {
        if (!OutputKnown) return false;
        handle = OutputStatus;
    } else if (fstat(which, &handle) != 0) {
        return false;
    }
    return S_ISREG(handle.st_mode) && Terminate(name) && stat(NameBuffer, &named) == 0 &&
           named.st_dev == handle.st_dev && named.st_ino == handle.st_ino;
}

void WriteErrorLine(const char* text) {
    char line[128];
    size_t length = 0;
    while (*text != '\0' && length < sizeof line - 1) line[length++] = *text++;
    line[length++] = '\n';
    ssize_t ignored = write(StandardError, line, length);
    (void)ignored;
}

void WriteDirect(const uint8_t* bytes, uint16_t count) {
    ssize_t ignored = write(StandardOutput, bytes, count);
    (void)ignored;
}

void BeginRun() {
    // A closed standard handle would be the next one that open() hands out,
    // and the target would receive the console's text. Hold each one shut
    // with a handle that cannot be written.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) (void)open("/dev/null", O_RDONLY);

    // A reader that goes away makes a console write fail; it must not kill
    // the program between two writes to the target.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);

    // An interrupt that the caller chose to ignore stays ignored.
    struct sigaction interrupt = {};
    interrupt.sa_handler = OnInterrupt;
    interrupt.sa_flags = SA_RESTART;
    sigemptyset(&interrupt.sa_mask);
    sigaction(SIGINT, nullptr, &PreviousInterrupt);
    InterruptHandled = PreviousInterrupt.sa_handler != SIG_IGN;
    if (InterruptHandled) sigaction(SIGINT, &interrupt, nullptr);

    OutputKnown = fstat(StandardOutput, &OutputStatus) == 0;
    OutputIsDevice = OutputKnown && S_ISCHR(OutputStatus.st_mode);
    ShowsUtf8 = OutputIsDevice && isatty(StandardOutput) && LocaleIsUtf8();
}

void EndRun() {
    if (InterruptHandled) sigaction(SIGINT, &PreviousInterrupt, nullptr);
    InterruptHandled = false;
}

void Exit(uint8_t code) { _exit(code); }

}  // namespace platform
