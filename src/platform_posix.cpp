// The system services of LOREFIX on Linux and other POSIX systems. Error
// numbers are mapped onto DOS's, so that a number means the same in every
// build of the program.
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <poll.h>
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
volatile sig_atomic_t Interrupted = false;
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

// The handler either ends the run or, during a console write, leaves word
// for it; the write itself then gives up rather than wait on.
extern "C" void OnInterrupt(int) {
    Interrupted = true;
    KeyboardInterrupt();
}

// write(), waiting while an output that its parent made non-blocking is
// full, as a blocking one would wait. An interrupt ends the wait: the text
// that could not be written is given up, as the user asked the run to stop.
ssize_t WriteWaiting(int fd, const void* bytes, size_t count) {
    // After an interrupt, text is written only where it goes at once.
    pollfd ready = {fd, POLLOUT, 0};
    if (Interrupted && poll(&ready, 1, 0) != 1) {
        errno = EINTR;
        return -1;
    }
    for (;;) {
        ssize_t n = write(fd, bytes, count);
        if (n >= 0 || Interrupted) return n;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return n;
        while (poll(&ready, 1, -1) < 0 && errno == EINTR && !Interrupted) {
        }
    }
}

// Whether a failed look-up shows that the name names no file at all, so
// that it cannot name the handle's either.
bool NamesNothing(int error) {
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG;
}

// The status of what `name` names, through a folder at a time, for a name
// longer than the system takes whole: 0, or the errno. Each folder is held
// open while the next part is looked up in it, so the walk resolves links
// and ".." as the system would resolve the whole name.
int StatByParts(Text name, struct stat* named) {
#ifdef O_PATH
    constexpr int FolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    char part[NAME_MAX + 2];
    int folder = AT_FDCWD;
    uint32_t i = 0;
    if (name.bytes[0] == '/') {
        folder = open("/", FolderFlags);
        if (folder < 0) return errno;
    }
    for (;;) {
        while (i < name.length && name.bytes[i] == '/') ++i;
        uint32_t start = i;
        while (i < name.length && name.bytes[i] != '/') ++i;
        uint32_t length = i - start;
        if (length > NAME_MAX) {
            if (folder != AT_FDCWD) close(folder);
            return ENAMETOOLONG;
        }
        memcpy(part, name.bytes + start, length);
        uint32_t rest = i;
        while (rest < name.length && name.bytes[rest] == '/') ++rest;
        // The last part keeps a slash after it: it must then be a folder.
        if (rest == name.length) {
            if (i < name.length) part[length++] = '/';
            part[length] = '\0';
            int error = fstatat(folder, length == 0 ? "." : part, named, 0) == 0 ? 0 : errno;
            if (folder != AT_FDCWD) close(folder);
            return error;
        }
        part[length] = '\0';
        int next = openat(folder, part, FolderFlags);
        int error = errno;
        if (folder != AT_FDCWD) close(folder);
        if (next < 0) return error;
        folder = next;
    }
}

// The status of what `name` names, as open() would find it: 0, or the errno.
int Stat(Text name, struct stat* named) {
    if (name.length == 0) return ENOENT;
    if (Terminate(name)) {
        if (stat(NameBuffer, named) == 0) return 0;
        if (errno != ENAMETOOLONG) return errno;
    }
    return StatByParts(name, named);
}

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
    ssize_t n = WriteWaiting(handle, buffer, count);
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
Sameness StandardHandleIs(Handle which, Text name) {
    struct stat handle, named;
    if (which == StandardOutput) {
        if (!OutputKnown) return Sameness::Unknown;
        handle = OutputStatus;
    } else if (fstat(which, &handle) != 0) {
        return Sameness::Unknown;
    }
    if (!S_ISREG(handle.st_mode)) return Sameness::Different;
    int error = Stat(name, &named);
    if (error != 0) return NamesNothing(error) ? Sameness::Different : Sameness::Unknown;
    return named.st_dev == handle.st_dev && named.st_ino == handle.st_ino ? Sameness::Same
                                                                          : Sameness::Different;
}

void WriteErrorLine(Text text) {
    char line[128];
    size_t length = 0;
    for (uint32_t i = 0; i < text.length && length < sizeof line - 1; ++i)
        line[length++] = text.bytes[i];
    line[length++] = '\n';
    (void)WriteWaiting(StandardError, line, length);
}

void WriteDirect(const uint8_t* bytes, uint16_t count) {
    (void)WriteWaiting(StandardOutput, bytes, count);
}

void BeginRun() {
    // A closed standard handle would be the next one that open() hands out,
    // and the target would receive the console's text. Hold each one shut
    // with a handle that cannot be written.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) (void)open("/dev/null", O_RDONLY);

    // A reader that goes away makes a console write fail, and so does a
    // limit on the size of files (ulimit -f) a write past it; neither may
    // kill the program between two writes to the target: the write fails
    // instead (EPIPE, EFBIG), and the run ends with 101.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);

    // An interrupt that the caller chose to ignore stays ignored.
    struct sigaction interrupt = {};
    interrupt.sa_handler = OnInterrupt;
    // Not restarted: a console write that waits on a reader ends with the
    // interrupt, and the run with it.
    interrupt.sa_flags = 0;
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
