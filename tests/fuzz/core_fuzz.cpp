// The core over an in-memory system that fails, cuts short and interrupts at
// the calls the fuzzer chooses, each run checked against what the program
// promises: its exit code, its console text up to the report line, the
// target a prefix of the patch in the order of the writes, no byte outside
// the seventeen, and nothing written on a refusal.
//
// An input is a header, then up to eight faults of three bytes each:
//   byte 0   a case of the end-to-end table; from its size on, a command
//            line of the input's own follows the header (up to a zero
//            byte), split as the DOS program splits its tail
//   byte 1   bit 0: standard output is a device; bits 1-2: standard output
//            is the target (0 no, 1 yes, 2 cannot tell); bit 3: names are
//            kept to 65 characters; bit 4: the command line may be cut
//   fault    the number of the call (counting every open, move, read, write
//            and close from 1), the action (0 fail with error number 1 plus
//            the value modulo 181, 1 move fewer bytes than asked, 2 Ctrl-C before
//            the call, 3 Ctrl-C after it), the value
//
// The core keeps its state in its own variables, which a process starts
// with once: the link puts them in one section of their own, and each run
// starts from a copy taken before the first.
#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "cases.h"
#include "lorefix.h"
#include "platform.h"

extern "C" char lorefix_state_begin[], lorefix_state_end[];

namespace {

constexpr platform::Handle TargetHandle = 5;

struct Fault {
    uint8_t call, action, value;
};

// The system one run sees, and what the run did to it.
struct World {
    // Given.
    std::string fileName;
    bool present = false;
    std::string file;
    bool outputIsDevice = false;
    platform::Sameness outputIs = platform::Sameness::Different;
    uint32_t nameLimit = 4095;
    std::vector<Fault> faults;
    // Seen.
    uint32_t calls = 0;
    bool begun = false, ended = false, open = false;
    uint32_t position = 0;
    std::string output, errors;
    std::vector<std::pair<uint32_t, uint8_t>> writes;
    std::vector<uint8_t> injected;  // the error numbers made
    bool interrupted = false;
    bool openFailed = false;  // the open was made to fail
    int exitCode = -1;
};

World* The = nullptr;
// The run being checked, for the report of a broken promise.
const World* Checked = nullptr;

[[noreturn]] void Broken(const char* what) {
    fprintf(stderr, "broken promise: %s\n", what);
    if (Checked) {
        const World& w = *Checked;
        fprintf(stderr, "exit code %d after %u calls, %zu target writes, interrupted: %d\n", w.exitCode,
                w.calls, w.writes.size(), w.interrupted);
        fprintf(stderr, "standard output (%zu bytes), its end: ", w.output.size());
        for (size_t i = w.output.size() > 80 ? w.output.size() - 80 : 0; i < w.output.size(); ++i)
            fputc(w.output[i] >= 32 && w.output[i] < 127 ? w.output[i] : '.', stderr);
        fprintf(stderr, "\nstandard error: %s\n", w.errors.c_str());
    }
    abort();
}

std::string Str(Text t) { return t.length == 0 ? std::string() : std::string(t.bytes, t.length); }
jmp_buf Ended;



// The state the core starts a process with, and its restoring. The copy
// reads and writes the padding that the address sanitizer poisons between
// the variables, so it is not instrumented; nor is it covered, as it is the
// harness's, not the core's, and its hooks would cost every run.
std::vector<char> Fresh;
__attribute__((no_sanitize("address", "coverage"))) void CopyState(char* to, const char* from, size_t n) {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
}
void TakeFreshState() {
    Fresh.resize(static_cast<size_t>(lorefix_state_end - lorefix_state_begin));
    CopyState(Fresh.data(), lorefix_state_begin, Fresh.size());
}
void RestoreFreshState() { CopyState(lorefix_state_begin, Fresh.data(), Fresh.size()); }

// The fault planned for the call now made, if any; a Ctrl-C planned before
// the call comes here, as a signal would.
const Fault* Planned() {
    ++The->calls;
    if (!The->begun) Broken("a file operation before BeginRun");
    if (The->ended) Broken("a file operation after EndRun");
    for (const Fault& f : The->faults) {
        if (f.call != The->calls) continue;
        if (f.action == 2) {
            The->interrupted = true;
            KeyboardInterrupt();
            return nullptr;
        }
        return &f;
    }
    return nullptr;
}

void AfterCall(const Fault* f) {
    if (f && f->action == 3) {
        The->interrupted = true;
        KeyboardInterrupt();
    }
}

uint16_t Failing(const Fault* f) {
    if (!f || f->action != 0) return 0;
    // The numbers a system can give: 1 to 181.
    const uint16_t number = static_cast<uint16_t>(1 + f->value % 181);
    The->injected.push_back(static_cast<uint8_t>(number));
    return number;
}

}  // namespace

namespace platform {

uint32_t FileNameLimit() { return The->nameLimit; }

uint16_t OpenExisting(Text name, Handle* handle) {
    const Fault* f = Planned();
    if (uint16_t e = Failing(f)) {
        The->openFailed = true;
        return e;
    }
    if (The->open) Broken("the target opened twice");
    if (!The->present || Str(name) != The->fileName) return 2;
    The->open = true;
    The->position = 0;
    *handle = TargetHandle;
    AfterCall(f);
    return 0;
}

uint16_t MoveFilePointer(Handle handle, uint32_t offset, Origin origin, uint32_t* position) {
    const Fault* f = Planned();
    if (handle != TargetHandle || !The->open) Broken("a move of a handle that is not the target's");
    if (uint16_t e = Failing(f)) return e;
    const int64_t base = origin == Origin::Start ? 0
                         : origin == Origin::Current ? The->position
                                                     : static_cast<int64_t>(The->file.size());
    const int64_t reached =
        base + (origin == Origin::Start ? static_cast<int64_t>(offset) : static_cast<int32_t>(offset));
    if (reached < 0) return 162;
    The->position = static_cast<uint32_t>(reached);
    *position = The->position;
    AfterCall(f);
    return 0;
}

uint16_t Read(Handle handle, uint8_t* buffer, uint16_t count, uint16_t* done) {
    const Fault* f = Planned();
    if (handle != TargetHandle || !The->open) Broken("a read of a handle that is not the target's");
    if (uint16_t e = Failing(f)) return e;
    uint16_t n = 0;
    while (n < count && The->position + n < The->file.size()) {
        buffer[n] = static_cast<uint8_t>(The->file[The->position + n]);
        ++n;
    }
    if (f && f->action == 1) n = static_cast<uint16_t>(n == 0 ? 0 : f->value % n);
    The->position += n;
    *done = n;
    AfterCall(f);
    return 0;
}

uint16_t Write(Handle handle, const uint8_t* buffer, uint16_t count, uint16_t* done) {
    const Fault* f = Planned();
    if (uint16_t e = Failing(f)) return e;
    uint16_t n = count;
    if (f && f->action == 1) n = static_cast<uint16_t>(f->value % (count == 0 ? 1 : count));
    if (handle == StandardOutput) {
        The->output.append(reinterpret_cast<const char*>(buffer), n);
    } else if (handle == TargetHandle && The->open) {
        for (uint16_t i = 0; i < n; ++i) {
            The->writes.emplace_back(The->position + i, buffer[i]);
            if (The->position + i < The->file.size()) The->file[The->position + i] = static_cast<char>(buffer[i]);
        }
        The->position += n;
    } else {
        Broken("a write to a handle that is neither the target nor standard output");
    }
    *done = n;
    AfterCall(f);
    return 0;
}

uint16_t Close(Handle handle) {
    const Fault* f = Planned();
    if (handle != TargetHandle || !The->open) Broken("a close of a handle that is not open");
    The->open = false;  // closed, whatever close says, as on every system
    if (uint16_t e = Failing(f)) return e;
    AfterCall(f);
    return 0;
}

bool StandardOutputIsDevice() { return The->outputIsDevice; }

uint8_t EncodeForConsole(uint8_t byte, Shown, uint8_t* out) {
    out[0] = byte;
    return 1;
}

Sameness StandardHandleIs(Handle which, Text name) {
    if (which != StandardOutput || The->outputIsDevice || !The->present || Str(name) != The->fileName)
        return Sameness::Different;
    return The->outputIs;
}

void WriteErrorLine(Text line) { The->errors.append(line.bytes, line.length).append("\n"); }

void WriteDirect(const uint8_t* bytes, uint16_t count) {
    The->output.append(reinterpret_cast<const char*>(bytes), count);
}

void BeginRun() {
    if (The->begun) Broken("BeginRun twice");
    The->begun = true;
}

void EndRun() {
    if (!The->begun || The->ended) Broken("EndRun without BeginRun, or twice");
    The->ended = true;
}

[[noreturn]] void Exit(uint8_t code) {
    if (!The->ended) Broken("Exit before EndRun");
    The->exitCode = code;
    longjmp(Ended, 1);
}

}  // namespace platform

namespace {

// The patch as its writes come, position and byte, in order.
std::vector<std::pair<uint32_t, uint8_t>> PatchWrites(uint8_t start, uint8_t end) {
    std::vector<std::pair<uint32_t, uint8_t>> all;
    for (uint32_t p : cases::StartPositions) all.emplace_back(p, start);
    for (uint32_t p : cases::EndPositions) all.emplace_back(p, end);
    all.emplace_back(cases::VideoPosition, cases::VideoByte);
    return all;
}

bool IsPrefix(const std::string& part, const std::string& whole) {
    return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

bool IsSubsequence(const std::string& part, const std::string& whole) {
    size_t at = 0;
    for (char c : part) {
        at = whole.find(c, at);
        if (at == std::string::npos) return false;
        ++at;
    }
    return true;
}

// "Runtime error NNN at XXXX:YYYY." and a line end, at the very end; its
// number, or -1 where there is none.
int ReportNumber(std::string& output) {
    constexpr size_t Length = 33;
    if (output.size() < Length) return -1;
    const std::string line = output.substr(output.size() - Length);
    if (line.compare(0, 14, "Runtime error ") != 0 || line.compare(17, 4, " at ") != 0 ||
        line[25] != ':' || line.compare(30, 3, ".\r\n") != 0)
        return -1;
    output.resize(output.size() - Length);
    return std::atoi(line.substr(14, 3).c_str());
}

bool Refused(int exitCode, bool reported) { return exitCode == 1 && !reported; }

void Check(const World& w, const cases::Case* c, const std::vector<std::pair<uint32_t, uint8_t>>& patch,
           bool wantsPatch, bool faulted, bool outputMayBeTarget) {
    Checked = &w;
    std::string output = w.output;
    const int report = ReportNumber(output);
    const bool reported = report >= 0;
    if (reported && report != w.exitCode % 256) Broken("the report's number is not the exit code");
    if (reported) {
        bool made = w.exitCode == 100 || w.exitCode == 101 || w.exitCode == 103;
        for (uint8_t e : w.injected) made = made || e == w.exitCode;
        if (!made) Broken("a report of an error that was not made");
    }
    if (w.exitCode == 255 && (!w.interrupted || reported)) Broken("255 without a Ctrl-C, or with a report");
    if (!faulted && (reported || w.exitCode == 255)) Broken("a failure where none was made");

    // The target: a prefix of the patch in the order of the writes, and
    // nothing on a refusal.
    if (w.writes.size() > patch.size()) Broken("more than the seventeen bytes written");
    for (size_t i = 0; i < w.writes.size(); ++i)
        if (w.writes[i] != patch[i]) Broken("a write that is not the patch's next one");
    if (!w.writes.empty() && !wantsPatch) Broken("a write in a run that patches nothing");
    if (Refused(w.exitCode, reported) && !w.writes.empty()) Broken("a refusal that changed the file");
    if (w.exitCode == 0 && wantsPatch && w.writes.size() != patch.size()) Broken("a success with the patch incomplete");
    if (outputMayBeTarget && (!w.output.empty() || !w.writes.empty() || w.exitCode != 1 ||
                              w.errors.empty()))
        Broken("no refusal where standard output may be the target");
    if (!outputMayBeTarget && !w.errors.empty()) Broken("a line on standard error with no cause");

    if (!c) return;
    // A case of the table: its own end where nothing ended it early, and
    // its own text, as far as the run got.
    if (outputMayBeTarget) return;
    // A failed open is "File not found", whatever its number.
    const std::string expected =
        w.openFailed ? cases::Banner() + cases::NotFound(cases::ShellWords(c->commandLine)[0]) : c->output;
    const int expectedExit = w.openFailed ? 1 : c->exitCode;
    if (!reported && w.exitCode != 255 && w.exitCode != expectedExit)
        Broken("the case's exit code is not the table's");
    if (w.outputIsDevice ? !IsSubsequence(output, expected) : !IsPrefix(output, expected))
        Broken("console text that is not the table's");
    if (!faulted && output != expected) Broken("the case's console text is not the table's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<cases::Case> table = cases::For(cases::Host);
    // Each case's file, and the known build's for a command line of the
    // fuzzer's own, made once: made anew for every run, they took most of
    // the run's time in the coverage hooks of their loops.
    static const std::vector<std::string> files = [] {
        std::vector<std::string> made;
        for (const cases::Case& c : table) made.push_back(cases::FixtureBytes(c.fixture));
        made.push_back(cases::FixtureBytes(cases::Good));
        return made;
    }();
    if (Fresh.empty()) TakeFreshState();
    if (size < 2) return -1;

    World w;
    const uint8_t flags = data[1];
    w.outputIsDevice = flags & 1;
    const uint8_t same = (flags >> 1) & 3;
    w.outputIs = same == 1 ? platform::Sameness::Same : same == 2 ? platform::Sameness::Unknown
                                                                  : platform::Sameness::Different;
    w.nameLimit = flags & 8 ? 65 : 4095;
    size_t at = 2;

    const cases::Case* c = data[0] < table.size() ? &table[data[0]] : nullptr;
    std::vector<std::string> words;
    std::string line;
    Arguments arguments{};
    if (c) {
        if (c->outputToNull || w.nameLimit != 4095) return -1;  // the table's cases are the host's
        words = cases::ShellWords(c->commandLine);
        w.fileName = c->fixtureName;
        w.present = c->fixture.present;
        w.file = files[data[0]];
    } else {
        while (at < size && data[at] != 0 && line.size() < 126) line += static_cast<char>(data[at++]);
        ++at;
        w.fileName = "PROG.EXE";
        w.present = true;
        w.file = files.back();
    }
    while (at + 3 <= size && w.faults.size() < 8) {
        w.faults.push_back({data[at], data[at + 1], data[at + 2]});
        at += 3;
    }
    for (const Fault& f : w.faults)
        if (f.action > 3) return -1;

    // The words stay where the core can see them until the run has ended.
    if (c) {
        for (size_t n = 0; n < 3 && n < words.size(); ++n)
            arguments.Word[n] = Text{words[n].data(), static_cast<uint32_t>(words[n].size())};
    } else {
        arguments = SplitCommandLine(Text{line.data(), static_cast<uint32_t>(line.size())}, flags & 16);
    }

    RestoreFreshState();
    The = &w;
    if (setjmp(Ended) == 0) RunLorefix(arguments);
    The = nullptr;

    bool wantsPatch = false;
    std::vector<std::pair<uint32_t, uint8_t>> patch;
    if (c) {
        wantsPatch = c->patched;
        patch = PatchWrites(c->start, c->end);
    } else if (arguments.WholeWords == 3) {
        uint8_t s = 0, e = 0;
        wantsPatch = DelimiterValue(arguments.Word[1], &s) && DelimiterValue(arguments.Word[2], &e) && s != e;
        patch = PatchWrites(s, e);
    }
    const bool outputMayBeTarget =
        w.outputIs != platform::Sameness::Different && !w.outputIsDevice && w.present &&
        Str(arguments.Word[0]) == w.fileName;
    Check(w, c, patch, wantsPatch, !w.faults.empty(), outputMayBeTarget);
    return 0;
}
