// LOREFIX.COM under fault in DOSBox. DOSBox's DOS cannot be told to fail a
// call and never raises int 23h or int 24h itself, so a resident injector of
// the tests' own (INJECT.COM) makes the faults at a chosen int 21h call of
// the program, as DOS would make them, and records the program's calls and
// the vectors it leaves at its exit. A clean run is traced first, in one
// DOSBox start, to find each call; all the faults then run in a second.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "cases.h"
#include "dosbox.h"
#include "faults.h"
#include "support.h"
#include "whole_suite_skip.h"

namespace {

using namespace support;
using faults::B;
using faults::Full;
using faults::Listing;
using faults::Report;

const std::string Com = LOREFIX_COM;
const std::string Inject = INJECT_COM;
const std::string Launch = LAUNCH_COM;

// ---- the injector's record --------------------------------------------

struct Call {
    uint16_t ax, bx, cx, dx;
    uint8_t byte;  // the first byte of a write
    uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    uint8_t al() const { return static_cast<uint8_t>(ax); }
};

struct Record {
    bool present = false;
    uint8_t fired = 0;
    uint8_t answer = 0xFF;  // int 24h, after DOS's rules: 0 Ignore, 1 Retry, 2 Abort, 3 Fail
    uint8_t ended = 0;      // 1: the program's exit; 2: ended by Abort
    uint8_t clobbered = 0;  // the memory that ESP's high half would reach was written
    uint16_t programSegment = 0;
    uint32_t before23 = 0, before24 = 0, exit23 = 0, exit24 = 0, called = 0;
    uint8_t shell23 = 0, shell24 = 0;  // the shell's handlers were reached
    std::vector<Call> calls;
};

template <typename T>
T At(const std::string& d, size_t offset) {
    T value{};
    std::memcpy(&value, d.data() + offset, sizeof value);
    return value;
}

Record ReadRecord(const fs::path& path) {
    Record r;
    const std::string d = ReadFile(path);
    if (d.size() < 32) return r;
    r.present = true;
    r.fired = At<uint8_t>(d, 2);
    r.answer = At<uint8_t>(d, 3);
    r.ended = At<uint8_t>(d, 4);
    r.clobbered = At<uint8_t>(d, 5);
    r.programSegment = At<uint16_t>(d, 6);
    r.before23 = At<uint32_t>(d, 8);
    r.before24 = At<uint32_t>(d, 12);
    r.exit23 = At<uint32_t>(d, 16);
    r.exit24 = At<uint32_t>(d, 20);
    r.called = At<uint32_t>(d, 24);
    r.shell23 = At<uint8_t>(d, 28);
    r.shell24 = At<uint8_t>(d, 29);
    const uint16_t n = At<uint16_t>(d, 30);
    for (uint16_t i = 0; i < n && 32u + 10u * (i + 1u) <= d.size(); ++i)
        r.calls.push_back(Call{At<uint16_t>(d, 32 + 10 * i), At<uint16_t>(d, 34 + 10 * i),
                               At<uint16_t>(d, 36 + 10 * i), At<uint16_t>(d, 38 + 10 * i),
                               At<uint8_t>(d, 40 + 10 * i)});
    return r;
}

uint16_t SegmentOf(uint32_t vector) { return static_cast<uint16_t>(vector >> 16); }

// ---- finding a call in the clean run ----------------------------------

constexpr int TargetHandle = -2;
constexpr int StandardOutput = 1;

// The k-th call (from 1; 0: the last) of function AH, with AL and BX where
// they are given, and `after` calls past it.
struct Locator {
    uint8_t ah;
    int al = -1;
    int bx = -1;
    int k = 1;
    int after = 0;
};

// The index of the program's read/write open of the target. Before it, the
// program only looks at the target through a handle of its own, opened for
// reading, to learn whether standard output is the target.
size_t TargetOpened(const std::vector<Call>& calls) {
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].ax == 0x3D02) return i;
    return calls.size();
}

int Find(const std::vector<Call>& calls, const Locator& at) {
    const size_t opened = TargetOpened(calls);
    int target = -1;
    for (size_t i = opened; i < calls.size(); ++i)
        if (calls[i].ah() == 0x42) {
            target = calls[i].bx;
            break;
        }
    const int bx = at.bx == TargetHandle ? target : at.bx;
    int seen = 0;
    int last = -1;
    for (size_t i = at.bx == TargetHandle ? opened : 0; i < calls.size(); ++i) {
        const Call& c = calls[i];
        if (c.ah() != at.ah || (at.al >= 0 && c.al() != at.al) || (bx >= 0 && c.bx != bx)) continue;
        last = static_cast<int>(i) + 1;
        if (++seen == at.k) return last + at.after;
    }
    return at.k == 0 && last > 0 ? last + at.after : -1;
}

// ---- the cases ----------------------------------------------------------

struct Step {
    Locator at;
    // E error, C device-level failure, B keyboard interrupt, S short transfer,
    // U a function DOS does not know, N nothing; M (first only, at no call) every file's device word ORed
    // with the value
    char kind;
    int value = 0;
    int flags = 0;  // for C: AH as DOS sets it
};

// Fail, Retry and Ignore allowed; bit 0 for a write.
constexpr int AllAnswers = 0x38;
constexpr int AllAnswersWrite = 0x39;

struct DosFault {
    std::string name;
    Step first;
    std::optional<Step> second;
    int exitCode;
    std::optional<std::string> output;  // standard output, a file
    int written = 0;
    bool video = false;
    std::string arguments = "PROG.EXE 123 125";
    bool toConsole = false;  // standard output is the CON device
    bool breakOn = false;
    int answer = -1;         // the answer to int 24h, -1 where none is asked
    bool ownHandler = true;  // the fault reached the program's own handler
    int ended = 1;
    bool restored = true;  // both vectors back at the program's exit
    std::string redirect = "> OUT.TXT";
};

// The kinds that are made at a call of their own.
bool AtACall(char kind) { return kind != 'N' && kind != 'M'; }

void PrintTo(const DosFault& f, std::ostream* out) { *out << f.name; }

Locator LocatorFor(faults::Operation at, int k) {
    using O = faults::Operation;
    switch (at) {
        case O::SizeMove:
            return {0x42, -1, TargetHandle, k};
        case O::ListSeek:
            return {0x42, -1, TargetHandle, 3 + k};
        case O::ListRead:
            return {0x3F, -1, TargetHandle, k};
        case O::PatchSeek:
            return {0x42, -1, TargetHandle, 3 + 16 + k};
        case O::TargetWrite:
            return {0x40, -1, TargetHandle, k};
        case O::NewListRead:
            return {0x3F, -1, TargetHandle, 16 + k};
        case O::Close:
            return {0x3E, -1, TargetHandle, 1};
        case O::ConsoleWrite:
            return {0x40, -1, StandardOutput, k};
    }
    return {};
}

// The host's faults, made the DOS way: a number from 150 on is a device-level
// failure with code number - 150.
DosFault FromShared(const faults::Fault& f) {
    DosFault d;
    d.name = f.name;
    d.first.at = LocatorFor(f.at, f.k);
    switch (f.action) {
        case faults::Action::Error:
            if (f.number >= 150) {
                d.first.kind = 'C';
                d.first.value = f.number - 150;
                d.first.flags = d.first.at.ah == 0x40 ? AllAnswersWrite : AllAnswers;
                d.answer = 3;
            } else {
                d.first.kind = 'E';
                d.first.value = f.number;
            }
            break;
        case faults::Action::Short:
            d.first.kind = 'S';
            break;
        case faults::Action::Interrupt:
            d.first.kind = 'B';
            break;
    }
    d.exitCode = f.exitCode;
    d.output = f.output;
    d.written = f.written;
    d.video = f.videoWritten;
    d.arguments.clear();
    for (const std::string& a : f.arguments) d.arguments += (d.arguments.empty() ? "" : " ") + a;
    return d;
}

const Locator Open{0x3D, 0x02};
const Locator Close{0x3E, -1, TargetHandle};
const Locator SetBreak{0x25, 0x23};
const Locator SetCritical{0x25, 0x24};
Locator TargetWrite(int k) { return {0x40, -1, TargetHandle, k}; }
// The calls of the check of standard output, counted after the first IOCTL
// of standard output (which tells the console a device from a file): 4400h,
// the commit 6800h, three moves and 5700h for the output; the read-only open
// 3D00h; the same six for the name; its close. The banner follows.
constexpr int CheckCalls = 14;
Locator CheckCall(int j) { return {0x44, 0x00, StandardOutput, 1, j}; }
// The report line of a fatal stop at the close is 33 characters, each one
// direct console output after the last write-out.
constexpr int ReportLength = 33;

std::vector<DosFault> DosOnly() {
    const std::string notFound = B + cases::NotFound("PROG.EXE");
    std::vector<DosFault> all = {
        // Before the program's own handler is in place, the shell's takes a
        // Ctrl-C (here: lets the run go on).
        {"InterruptAtFirstVectorGet", {{0x35, 0x23}, 'B'}, {}, 0, Full, 16, true},
        {"InterruptAtFirstVectorSet", {SetBreak, 'B'}, {}, 0, Full, 16, true},
        // From the first set on, the program's handler is in place, and both
        // vectors must come back.
        {"InterruptAtSecondVectorSet", {SetCritical, 'B'}, {}, 255, ""},
        {"DeviceInformationFails", {{0x44, 0}, 'E', 6}, {}, 0, Full, 16, true},
        {"OpenFails", {Open, 'E', 2}, {}, 1, notFound},
        {"OpenAccessDenied", {Open, 'E', 5}, {}, 1, notFound},
        {"OpenDeviceFailure", {Open, 'C', 2, AllAnswers}, {}, 1, notFound},
        {"InterruptAtOpen", {Open, 'B'}, {}, 255, B},
        {"SizeDeviceFailure",
         {LocatorFor(faults::Operation::SizeMove, 2), 'C', 2, AllAnswers},
         {},
         152,
         B + Report("152", "0001:0004")},
        {"ReadFault",
         {LocatorFor(faults::Operation::ListRead, 1), 'C', 11, AllAnswers},
         {},
         161,
         B + "Current delimeters: " + Report("161", "0002:0003")},
        {"ConsoleFileDeviceFailure",
         {{0x40, -1, StandardOutput}, 'C', 0, AllAnswersWrite},
         {},
         150,
         Report("150", "0001:0001")},
        {"ConsoleFileError",
         {{0x40, -1, StandardOutput}, 'E', 5},
         {},
         5,
         Report("005", "0001:0001")},
        {"PatchWriteDeviceFailure",
         {TargetWrite(4), 'C', 0, AllAnswersWrite},
         {},
         150,
         B + Listing + Report("150", "0003:0005"),
         3},
        {"PatchWriteError",
         {TargetWrite(1), 'E', 5},
         {},
         5,
         B + Listing + Report("005", "0003:0005"),
         0},
        // The interrupt comes before the write, as DOS checks at the call.
        {"InterruptAtPatchWrite", {TargetWrite(5), 'B'}, {}, 255, B + Listing, 4},
        {"PatchSeekDeviceFailure",
         {LocatorFor(faults::Operation::PatchSeek, 1), 'C', 2, AllAnswers},
         {},
         152,
         B + Listing + Report("152", "0003:0004")},
        // Where Fail is not allowed the handler answers Ignore, and the
        // write still counts as failed.
        {"FailNotAllowed",
         {TargetWrite(4), 'C', 0, 0x21},
         {},
         150,
         B + Listing + Report("150", "0003:0005"),
         3},
        // Neither Fail nor Ignore: DOS makes Fail an Abort and ends the
        // program itself, without its closing steps.
        {"NothingAllowed", {TargetWrite(4), 'C', 0, 0x01}, {}, 0, Full.substr(0, 256), 3},
        // DOS gives codes 0 to 12h; one past 31 is a general failure.
        {"DeviceCodePast31",
         {TargetWrite(4), 'C', 106, AllAnswersWrite},
         {},
         162,
         B + Listing + Report("162", "0003:0005"),
         3},
        {"ClosingWriteOutDeviceFailure",
         {{0x40, -1, StandardOutput, 0}, 'C', 0, AllAnswersWrite},
         {},
         0,
         Full.substr(0, 384),
         16,
         true},
        // A Ctrl-C while the handlers are put back finds the program's own
        // handler still in place, and the run ends as it was ending.
        {"InterruptAtClosingSetOf24h", {{0x25, 0x24, -1, 2}, 'B'}, {}, 0, Full, 16, true},
        {"InterruptAtClosingSetOf23h", {{0x25, 0x23, -1, 2}, 'B'}, {}, 0, Full, 16, true},
        {"FatalStopThenInterrupt",
         {Close, 'E', 6},
         Step{{0x3E, -1, TargetHandle, 1, 2 + ReportLength}, 'B'},
         6,
         Full + Report("006", "0003:0009"),
         16,
         true},
        // The report itself meets a device-level failure: no prompt, and the
        // exit code stays the error number.
        {"FatalStopThenReportFails",
         {Close, 'E', 6},
         Step{{0x3E, -1, TargetHandle, 1, 2}, 'C', 2, AllAnswersWrite},
         6,
         Full + Report("006", "0003:0009").substr(1),
         16,
         true},
        // ESP's high half set when int 23h comes: the handler must not write
        // 64 KiB away from its stack.
        {"InterruptWithHighEsp",
         {LocatorFor(faults::Operation::ListRead, 1), 'B', 1},
         {},
         255,
         B + "Current delimeters: "},
    };

    // MS-DOS sets bit 6 of a file's device word until the file is written,
    // as it is right after > or >>; bit 7 alone says device. Such an output
    // that is the target is still refused, and a short write to it is still
    // a full disk.
    DosFault marked{"MarkedFileIntoTarget", {{}, 'M', 0x40}, {}, 1, std::nullopt};
    marked.redirect = ">> PROG.EXE";
    all.push_back(marked);
    all.push_back({"MarkedFileShortWrite",
                   {{}, 'M', 0x40},
                   Step{{0x40, -1, StandardOutput}, 'S'},
                   101,
                   Report("101", "0001:0001")});
    DosFault intoTarget{"OutputIntoTarget", {{}, 'N'}, {}, 1, std::nullopt};
    intoTarget.redirect = ">> PROG.EXE";
    all.push_back(intoTarget);
    // Names one past what the patch opens and as long as the tail holds:
    // both vectors back.
    std::string name66;
    for (int i = 0; i < 29; ++i) name66 += ".\\";
    name66 += "PROG.EXE";
    std::string name124;
    for (int i = 0; i < 58; ++i) name124 += ".\\";
    name124 += "PROG.EXE";
    DosFault n66{"SixtySixCharacterName", {{}, 'N'}, {}, 1, B + cases::NotFound(name66.substr(0, 65))};
    n66.arguments = name66 + " 123 125";
    all.push_back(n66);
    // DOSBox does not look up a name of 80 characters or more: the check
    // cannot tell, and nothing is written.
    DosFault longest{"LongestName", {{}, 'N'}, {}, 1, ""};
    longest.arguments = " " + name124;
    all.push_back(longest);

    // A device-level failure is answered Fail, but where the case says else.
    for (DosFault& f : all)
        if (f.first.kind == 'C' || (f.second && f.second->kind == 'C')) f.answer = 3;
    auto change = [&](const std::string& name, auto how) {
        for (DosFault& f : all)
            if (f.name == name) how(f);
    };
    change("InterruptAtFirstVectorGet", [](DosFault& f) { f.ownHandler = false; });
    change("InterruptAtFirstVectorSet", [](DosFault& f) { f.ownHandler = false; });
    change("FailNotAllowed", [](DosFault& f) { f.answer = 0; });
    // DOS ends the program itself, and puts the vectors back from its
    // program segment prefix only afterwards.
    change("NothingAllowed", [](DosFault& f) {
        f.answer = 2;
        f.ended = 2;
        f.restored = false;
    });

    // The check of standard output, call by call: the marks of the output
    // and of the name, opened for reading, then closed. A DOS error or a
    // device-level failure there leaves the check unable to tell, and the
    // run is refused with nothing written, whether the output is another
    // file or the target itself; a Ctrl-C ends it with 255 and nothing
    // written.
    for (int j = 1; j <= CheckCalls; ++j) {
        const Locator at = CheckCall(j);
        const std::string n = std::to_string(j);
        for (const std::string into : {"", "IntoTarget"}) {
            std::vector<DosFault> sweep = {
                {"CheckCall" + n + "Error" + into, {at, 'E', 5}, {}, 1, ""},
                {"CheckCall" + n + "DeviceFailure" + into, {at, 'C', 2, AllAnswers}, {}, 1, ""},
                {"CheckCall" + n + "Interrupt" + into, {at, 'B'}, {}, 255, ""},
            };
            sweep[1].answer = 3;  // Fail
            for (DosFault& f : sweep) {
                if (!into.empty()) {
                    f.redirect = ">> PROG.EXE";
                    f.output = std::nullopt;
                }
                all.push_back(f);
            }
        }
    }
    // Where DOS says that a name the patch's own open takes whole names no
    // file, the output cannot be that file, and the run goes on; a longer
    // name that DOS cannot look up may still be the target's, and is refused.
    const Locator checkOpen = CheckCall(7);
    all.push_back({"CheckOpenFileNotFound", {checkOpen, 'E', 2}, {}, 0, Full, 16, true});
    all.push_back({"CheckOpenPathNotFound", {checkOpen, 'E', 3}, {}, 0, Full, 16, true});
    all.push_back({"CheckOpenTooManyFiles", {checkOpen, 'E', 4}, {}, 1, ""});
    // A DOS before 3.30 knows no commit: the marks cannot be made current,
    // for the output or for the name, and the check cannot tell.
    for (int j : {2, 9})
        for (const std::string into : {"", "IntoTarget"}) {
            DosFault f{"CheckCommit" + std::to_string(j) + "Unknown" + into, {CheckCall(j), 'U'}, {}, 1, ""};
            if (!into.empty()) {
                f.redirect = ">> PROG.EXE";
                f.output = std::nullopt;
            }
            all.push_back(f);
        }
    // A name one past what the patch opens, with the output on the console:
    // shown as far as it is kept, never opened.
    DosFault n66con{"SixtySixCharacterNameOnConsole", {{}, 'N'}, {}, 1, std::nullopt};
    n66con.arguments = name66 + " 123 125";
    n66con.toConsole = true;
    all.push_back(n66con);

    DosFault toConsole{"ConDeviceFailure",
                       {{0x40, -1, StandardOutput}, 'C', 2, AllAnswersWrite},
                       {},
                       152,
                       std::nullopt};
    toConsole.toConsole = true;
    toConsole.answer = 3;
    all.push_back(toConsole);
    // A device that takes less than it was given has failed at nothing.
    DosFault shortToConsole{
        "ConShortWrite", {{0x40, -1, StandardOutput}, 'S'}, {}, 0, std::nullopt, 16, true};
    shortToConsole.toConsole = true;
    all.push_back(shortToConsole);

    // DOS checks for Ctrl-C at almost every call with BREAK ON.
    DosFault clean{"BreakOnClean", {{0x00, -1, -1, 0}, 'N'}, {}, 0, Full, 16, true};
    DosFault interrupt;
    for (const faults::Fault& f : faults::Shared())
        if (f.name == "InterruptWhileListing") interrupt = FromShared(f);
    DosFault failure{"BreakOnFailure",
                     {TargetWrite(10), 'C', 12, AllAnswersWrite},
                     {},
                     162,
                     B + Listing + Report("162", "0003:0005"),
                     9};
    failure.answer = 3;
    interrupt.name = "BreakOnInterrupt";
    for (DosFault f : {clean, interrupt, failure}) {
        f.breakOn = true;
        all.push_back(f);
    }
    return all;
}

std::vector<DosFault> AllFaults() {
    std::vector<DosFault> all;
    for (const faults::Fault& f : faults::Shared()) all.push_back(FromShared(f));
    for (const DosFault& f : DosOnly()) all.push_back(f);
    return all;
}

// ---- the two DOSBox starts ----------------------------------------------

std::string Folder83(size_t index) { return "F" + std::to_string(index); }

std::string RunLine(const std::string& arguments, bool toConsole,
                    const std::string& redirect = "> OUT.TXT") {
    return "C:\\LOREFIX.COM " + arguments + (toConsole ? "" : " " + redirect) + "\n";
}

// A parent program's output handle, positioned inside OUT.TXT.
constexpr int LaunchPosition = 100;
const std::string LaunchFiller(2000, 'x');

// A parent that leaves LOREFIX.COM no free handle, with PROG.EXE as its
// standard output: the folder and the words of each run.
std::vector<std::pair<std::string, std::string>> FullTableRuns() {
    return {{"FULL", "PROG.EXE 65 66"}, {"FULLLIST", "PROG.EXE"}};
}

// A parent that hands over PROG.EXE (or OUT.TXT) as its output handle,
// with a write of its own made through it just before, the position left
// after it (W) or moved after it (V); or with the output closed (C). The
// folder, the launcher's mode, the exit code and whether PROG.EXE is
// patched.
struct WrittenRun {
    std::string dir;
    char mode;
    int exitCode;
    bool patched;
};
std::vector<WrittenRun> WrittenRuns() {
    return {{"WRITTEN", 'W', 1, false},
            {"MOVED", 'V', 1, false},
            {"OTHERW", 'O', 0, true},
            {"CLOSED", 'C', 1, false}};
}

// The paragraphs LOREFIX.COM says it needs (the number its first check
// compares the block with), and the fewest DOSBox loads it into.
uint16_t NeededParagraphs() {
    const std::string image = ReadFile(Com);
    if (image.compare(0, 8, std::string("\xA1\x02\x00\x8C\xCA\x29\xD0\x3D", 8)) != 0) return 0;
    return static_cast<uint16_t>(static_cast<uint8_t>(image[8]) |
                                 static_cast<uint8_t>(image[9]) << 8);
}
uint16_t FewestDosboxLoads() { return static_cast<uint16_t>((fs::file_size(Com) + 15) / 16 + 32); }

// A parent that leaves LOREFIX.COM a block of memory of a given size, with
// its own memory after it: the folder, the size, and whether it fits.
struct BlockRun {
    std::string dir;
    uint16_t paragraphs;
    bool fits;
};
std::vector<BlockRun> BlockRuns() {
    const uint16_t needed = NeededParagraphs();
    return {{"MEMFEW", FewestDosboxLoads(), false},
            {"MEMLESS", static_cast<uint16_t>(needed - 1), false},
            {"MEMFIT", needed, true}};
}

// Both DOSBox starts, made once for all the tests of this program.
struct Batch {
    Folder traces;
    Folder faults;
    // The clean run of each command line, to standard output a file or CON.
    std::map<std::pair<std::string, bool>, Record> clean;
    std::vector<DosFault> all = AllFaults();

    Batch() {
        Prepare(traces);
        std::string batch = "C:\\INJECT I\n";
        for (const DosFault& f : all) clean[{f.arguments, f.toConsole}] = Record{};
        int n = 0;
        for (const auto& [run, record] : clean) {
            const std::string dir = "T" + std::to_string(n++);
            fs::create_directory(traces / dir);
            WriteFile(traces / dir / "PROG.EXE", cases::FixtureBytes(cases::Good));
            batch += "CD \\" + dir + "\nC:\\INJECT A 0 N 0 0\n" + RunLine(run.first, run.second) +
                     "CALL C:\\EL.BAT\nC:\\INJECT D\n";
        }
        fs::create_directory(traces / "POS");
        WriteFile(traces / "POS" / "PROG.EXE", cases::FixtureBytes(cases::Good));
        WriteFile(traces / "POS" / "OUT.TXT", LaunchFiller);
        batch += "CD \\POS\nC:\\LAUNCH " + std::to_string(LaunchPosition) +
                 " PROG.EXE 123 125\nCALL C:\\EL.BAT\n";
        for (const auto& [dir, words] : FullTableRuns()) {
            fs::create_directory(traces / dir);
            WriteFile(traces / dir / "PROG.EXE", cases::FixtureBytes(cases::Good));
            batch += "CD \\" + dir + "\nC:\\LAUNCH F " + words + "\nCALL C:\\EL.BAT\n";
        }
        for (const WrittenRun& w : WrittenRuns()) {
            fs::create_directory(traces / w.dir);
            dosbox::WriteTarget(traces / w.dir / "PROG.EXE", cases::FixtureBytes(cases::Good));
            WriteFile(traces / w.dir / "OUT.TXT", LaunchFiller);
            batch += "CD \\" + w.dir + "\nC:\\LAUNCH " + w.mode + " PROG.EXE 123 125\nCALL C:\\EL.BAT\n";
        }
        // Last: on a program that writes past its block, DOS's memory chain
        // is broken for every run after it.
        for (const BlockRun& m : BlockRuns()) {
            fs::create_directory(traces / m.dir);
            WriteFile(traces / m.dir / "PROG.EXE", cases::FixtureBytes(cases::Good));
            batch += "CD \\" + m.dir + "\nC:\\LAUNCH S " + std::to_string(m.paragraphs) +
                     " PROG.EXE 123 125 > OUT.TXT\nCALL C:\\EL.BAT\n";
        }
        dosbox::Run(traces, batch);
        n = 0;
        for (auto& [run, record] : clean)
            record = ReadRecord(traces / ("T" + std::to_string(n++)) / "REC.BIN");

        Prepare(faults);
        batch = "C:\\INJECT I\n";
        bool breakOn = false;
        for (size_t i = 0; i < all.size(); ++i) {
            const DosFault& f = all[i];
            fs::create_directory(faults / Folder83(i));
            WriteFile(faults / Folder83(i) / "PROG.EXE", cases::FixtureBytes(cases::Good));
            if (f.breakOn != breakOn) batch += f.breakOn ? "BREAK ON\n" : "BREAK OFF\n";
            breakOn = f.breakOn;
            batch += "CD \\" + Folder83(i) + "\nC:\\INJECT A " + Arm(f) + "\n" +
                     RunLine(f.arguments, f.toConsole, f.redirect) +
                     "CALL C:\\EL.BAT\nC:\\INJECT D\n";
        }
        dosbox::Run(faults, batch);
    }

    static void Prepare(const Folder& folder) {
        fs::copy_file(Com, folder / "LOREFIX.COM");
        fs::copy_file(Inject, folder / "INJECT.COM");
        fs::copy_file(Launch, folder / "LAUNCH.COM");
    }

    const Record& CleanRun(const DosFault& f) const { return clean.at({f.arguments, f.toConsole}); }
    const Record& Patch(bool toConsole) const { return clean.at({"PROG.EXE 123 125", toConsole}); }
    fs::path PatchFolder(bool toConsole) const {
        int n = 0;
        for (const auto& [run, record] : clean) {
            if (run == std::pair<std::string, bool>{"PROG.EXE 123 125", toConsole}) break;
            ++n;
        }
        return traces / ("T" + std::to_string(n));
    }

    // The injector's arguments: the number of each call in the clean run.
    std::string Arm(const DosFault& f) const {
        auto step = [&](const Step& s) {
            const int call = AtACall(s.kind) ? Find(CleanRun(f).calls, s.at) : 0;
            return std::to_string(call < 0 ? 9999 : call) + " " + s.kind + " " +
                   std::to_string(s.value) + " " + std::to_string(s.flags);
        };
        return step(f.first) + (f.second ? " " + step(*f.second) : "");
    }

    fs::path FolderOf(const std::string& name) const {
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].name == name) return faults / Folder83(i);
        return {};
    }
};

const Batch& TheBatch() {
    static const Batch batch;
    return batch;
}

#define SKIP_WITHOUT_TOOLS()                                                                       \
    if (dosbox::Binary.empty()) GTEST_SKIP() << "dosbox is not installed: apt-get install dosbox"; \
    if (Inject.empty()) GTEST_SKIP() << "nasm is not installed: apt-get install nasm"

// What a complete patch run does to its target, call by call: the function,
// the position sought and the byte written.
std::vector<std::string> ExpectedTargetCalls() {
    std::vector<std::string> calls = {"4201 0", "4202 0", "4200 0"};
    auto seek = [](uint32_t p) { return "4200 " + std::to_string(p); };
    std::vector<uint32_t> order(cases::StartPositions, cases::StartPositions + 8);
    order.insert(order.end(), cases::EndPositions, cases::EndPositions + 8);
    for (uint32_t p : order) calls.insert(calls.end(), {seek(p), "3F00"});
    for (int k = 0; k < 16; ++k)
        calls.insert(calls.end(), {seek(order[k]), std::string("4000 ") + (k < 8 ? "123" : "125")});
    for (uint32_t p : order) calls.insert(calls.end(), {seek(p), "3F00"});
    calls.insert(calls.end(), {seek(cases::VideoPosition), "4000 126", "3E00"});
    return calls;
}

std::vector<std::string> TargetCalls(const Record& r) {
    const int handle = r.calls[static_cast<size_t>(Find(r.calls, {0x42, -1, TargetHandle}) - 1)].bx;
    std::vector<std::string> calls;
    char text[32];
    for (size_t i = TargetOpened(r.calls); i < r.calls.size(); ++i) {
        const Call& c = r.calls[i];
        if (c.bx != handle ||
            (c.ah() != 0x42 && c.ah() != 0x3F && c.ah() != 0x40 && c.ah() != 0x3E))
            continue;
        if (c.ah() == 0x42)
            snprintf(text, sizeof text, "%04X %u", c.ax, static_cast<unsigned>(c.cx) << 16 | c.dx);
        else if (c.ah() == 0x40)
            snprintf(text, sizeof text, "%04X %u", c.ax, c.byte);
        else
            snprintf(text, sizeof text, "%04X", c.ax);
        calls.push_back(text);
    }
    return calls;
}

// The clean runs: the program's calls are its own from the first to the
// last (the shell makes none in between), the target gets exactly the calls
// of a patch, and the handlers are put back.
TEST(DosCleanRun, MakesExactlyTheCallsOfAPatch) {
    SKIP_WITHOUT_TOOLS();
    const Batch& b = TheBatch();
    for (const Record* r : {&b.Patch(false), &b.Patch(true)}) {
        ASSERT_TRUE(r->present);
        ASSERT_GE(r->calls.size(), 2u);
        EXPECT_EQ(r->calls.front().ax, 0x3523);
        EXPECT_EQ(r->calls.back().ax, 0x4C00);
        EXPECT_EQ(TargetCalls(*r), ExpectedTargetCalls());
        EXPECT_EQ(r->exit23, r->before23);
        EXPECT_EQ(r->exit24, r->before24);
        EXPECT_EQ(r->ended, 1);
    }
    EXPECT_EQ(dosbox::ErrorLevel(b.PatchFolder(false)), 0);
    EXPECT_EQ(ReadFile(b.PatchFolder(false) / "OUT.TXT"), Full);
    EXPECT_TRUE(ReadFile(b.PatchFolder(true) / "PROG.EXE") ==
                cases::PatchedBytes(cases::Good, '{', '}'));
    // On the CON device each listed byte goes out at once.
    int toConsole = 0;
    for (const Call& c : b.Patch(true).calls) toConsole += c.ah() == 0x40 && c.bx == 1;
    EXPECT_GT(toConsole, 32);
}

// The check's calls are where the sweep takes them: each handle committed,
// and its date and time asked for after its position has moved, which is
// what makes DOSBox write out what it holds.
TEST(DosCleanRun, ChecksStandardOutputInFourteenCalls) {
    SKIP_WITHOUT_TOOLS();
    const std::vector<Call>& calls = TheBatch().Patch(false).calls;
    auto at = [&](int j) { return calls[static_cast<size_t>(Find(calls, CheckCall(j)) - 1)]; };
    EXPECT_EQ(at(1).ax, 0x4400);
    EXPECT_EQ(at(2).ah(), 0x68);
    EXPECT_EQ(at(2).bx, StandardOutput);
    EXPECT_EQ(at(3).ax, 0x4201);
    EXPECT_EQ(at(6).ax, 0x5700);
    EXPECT_EQ(at(7).ax, 0x3D00);
    EXPECT_EQ(at(9).ah(), 0x68);
    EXPECT_EQ(at(13).ax, 0x5700);
    EXPECT_EQ(at(CheckCalls).ax, 0x3E00);
    // The banner's first piece follows.
    EXPECT_EQ(at(CheckCalls + 1).ah(), 0x40);
    EXPECT_EQ(at(CheckCalls + 1).bx, StandardOutput);
}

// The check's read-only opens are all closed before the target is opened,
// which so gets the first handle after the five standard ones.
TEST(DosCleanRun, ClosesTheCheckHandlesBeforeTheTargetOpens) {
    SKIP_WITHOUT_TOOLS();
    const std::vector<Call>& calls = TheBatch().Patch(false).calls;
    const size_t opened = TargetOpened(calls);
    ASSERT_LT(opened, calls.size());
    int opens = 0, closes = 0;
    for (size_t i = 0; i < opened; ++i) {
        opens += calls[i].ax == 0x3D00;
        closes += calls[i].ah() == 0x3E;
    }
    EXPECT_GE(opens, 1);
    EXPECT_EQ(closes, opens);
    EXPECT_EQ(calls[static_cast<size_t>(Find(calls, {0x42, -1, TargetHandle}) - 1)].bx, 5);
}

// The refusal line on handle 2 is its characters and CR LF, no more: the
// output is the target, or the check cannot tell.
TEST(DosCleanRun, RefusalLineIsItsTextAndCrLf) {
    SKIP_WITHOUT_TOOLS();
    // "lorefix: standard output is the file to be patched", and "lorefix:
    // cannot tell whether standard output is the file to be patched".
    for (const auto& [name, length] :
         {std::pair<std::string, int>{"OutputIntoTarget", 50}, {"CheckCall6Error", 70},
          {"CheckCall2DeviceFailureIntoTarget", 70}}) {
        const Record r = ReadRecord(TheBatch().FolderOf(name) / "REC.BIN");
        ASSERT_TRUE(r.present) << name;
        std::vector<Call> writes;
        for (const Call& c : r.calls)
            if (c.ah() == 0x40 && c.bx == 2) writes.push_back(c);
        ASSERT_FALSE(writes.empty()) << name;
        int count = 0;
        for (const Call& c : writes) count += c.cx;
        EXPECT_EQ(count, length + 2) << name;
        EXPECT_EQ(writes.front().byte, 'l') << name;
        EXPECT_EQ(writes.back().byte, '\r') << name;
        // Nothing at all went to standard output.
        for (const Call& c : r.calls) EXPECT_FALSE(c.ah() == 0x40 && c.bx == 1) << name;
    }
}

// A parent program hands over an output handle positioned inside a file:
// the text goes there, wherever the check's size query moved it.
TEST(DosCleanRun, WritesAtTheOutputHandlesOwnPosition) {
    SKIP_WITHOUT_TOOLS();
    const fs::path dir = TheBatch().traces / "POS";
    EXPECT_EQ(dosbox::ErrorLevel(dir), 0);
    ASSERT_LT(LaunchPosition + Full.size(), LaunchFiller.size());
    std::string expected = LaunchFiller;
    expected.replace(LaunchPosition, Full.size(), Full);
    EXPECT_EQ(ReadFile(dir / "OUT.TXT"), expected);
    EXPECT_TRUE(ReadFile(dir / "PROG.EXE") == cases::PatchedBytes(cases::Good, '{', '}'));
}

// With no handle free, the check cannot open the name: it cannot tell, and
// nothing reaches PROG.EXE, the output.
TEST(DosCleanRun, NoFreeHandleIsRefusedWithNothingWritten) {
    SKIP_WITHOUT_TOOLS();
    for (const auto& [dir, words] : FullTableRuns()) {
        const fs::path at = TheBatch().traces / dir;
        EXPECT_EQ(dosbox::ErrorLevel(at), 1) << words;
        EXPECT_TRUE(ReadFile(at / "PROG.EXE") == cases::FixtureBytes(cases::Good))
            << words << ": PROG.EXE has " << fs::file_size(at / "PROG.EXE") << " bytes";
    }
}

// A write that a parent made through the output handle just before the
// run, which DOS may still hold: the check sees it (DOSBox writes it out
// with the check's first move), and output into the target is refused
// whether or not the parent moved the position after its write. Into
// another file the text lands where the parent left the position. A closed
// output cannot be told from the target: the patch's own open would be
// given handle 1.
TEST(DosCleanRun, AWriteTheParentMadeJustBeforeIsSeen) {
    SKIP_WITHOUT_TOOLS();
    for (const WrittenRun& w : WrittenRuns()) {
        const fs::path at = TheBatch().traces / w.dir;
        EXPECT_EQ(dosbox::ErrorLevel(at), w.exitCode) << w.dir;
        EXPECT_TRUE(ReadFile(at / "PROG.EXE") ==
                    (w.patched ? cases::PatchedBytes(cases::Good, '{', '}')
                               : cases::FixtureBytes(cases::Good)))
            << w.dir << ": PROG.EXE has " << fs::file_size(at / "PROG.EXE") << " bytes";
        std::string out = LaunchFiller;
        if (w.mode == 'O') out.replace(2, Full.size(), Full);
        EXPECT_EQ(ReadFile(at / "OUT.TXT"), out) << w.dir;
    }
}

// A block too small for the image, its zeroed data and its stack, as small
// as DOSBox loads the program into and one paragraph short: ERRORLEVEL 8,
// nothing written (the message goes to the screen); the block that holds
// them: the patch. DOS's memory chain is whole afterwards (253 where not).
TEST(DosCleanRun, ABlockOfMemoryTooSmallIsRefused) {
    SKIP_WITHOUT_TOOLS();
    ASSERT_GT(NeededParagraphs(), FewestDosboxLoads()) << "the block is not checked first";
    for (const BlockRun& m : BlockRuns()) {
        const fs::path at = TheBatch().traces / m.dir;
        EXPECT_EQ(dosbox::ErrorLevel(at), m.fits ? 0 : 8) << m.dir << ", " << m.paragraphs;
        EXPECT_TRUE(ReadFile(at / "PROG.EXE") ==
                    (m.fits ? cases::PatchedBytes(cases::Good, '{', '}')
                            : cases::FixtureBytes(cases::Good)))
            << m.dir;
        EXPECT_EQ(ReadFile(at / "OUT.TXT"), m.fits ? Full : "") << m.dir;
    }
}

// A name of 66 characters with the output on the console: never opened,
// and shown as far as it is kept, its first 65 characters.
TEST(DosCleanRun, ANameOfSixtySixIsShownCutAndNeverOpened) {
    SKIP_WITHOUT_TOOLS();
    const Record r = ReadRecord(TheBatch().FolderOf("SixtySixCharacterNameOnConsole") / "REC.BIN");
    ASSERT_TRUE(r.present);
    size_t shown = 0;
    for (const Call& c : r.calls) {
        EXPECT_NE(c.ax, 0x3D02) << "the name was opened";
        if (c.ah() == 0x40 && c.bx == StandardOutput) shown += c.cx;
    }
    EXPECT_EQ(shown, (B + cases::NotFound(std::string(65, 'x'))).size());
}

class DosFaults : public ::testing::TestWithParam<DosFault> {};

TEST_P(DosFaults, ExitCodeOutputTargetAndVectors) {
    SKIP_WITHOUT_TOOLS();
    const Batch& b = TheBatch();
    const DosFault& f = GetParam();
    if (AtACall(f.first.kind)) {
        ASSERT_GT(Find(b.CleanRun(f).calls, f.first.at), 0) << "no such call in the clean run";
    }
    const fs::path dir = b.FolderOf(f.name);
    const Record r = ReadRecord(dir / "REC.BIN");
    ASSERT_TRUE(r.present) << "the case did not run";
    EXPECT_EQ(r.fired, AtACall(f.first.kind) + (f.second && AtACall(f.second->kind)));
    EXPECT_EQ(dosbox::ErrorLevel(dir), f.exitCode);
    if (f.output) {
        EXPECT_EQ(ReadFile(dir / "OUT.TXT"), *f.output);
    }
    EXPECT_TRUE(ReadFile(dir / "PROG.EXE") == faults::PartlyPatched(f.written, f.video))
        << "the target is not the first " << f.written << " writes of the patch";
    EXPECT_EQ(r.ended, f.ended);
    if (f.restored) {
        EXPECT_EQ(r.exit23, r.before23) << "int 23h left pointing into the ended program";
        EXPECT_EQ(r.exit24, r.before24) << "int 24h left pointing into the ended program";
    }
    EXPECT_EQ(r.answer, f.answer < 0 ? 0xFF : f.answer);
    // Never the shell's prompt, and a Ctrl-C is the program's own.
    EXPECT_EQ(r.shell24, 0);
    if (f.first.kind == 'C' || f.first.kind == 'B') {
        EXPECT_EQ(SegmentOf(r.called) == r.programSegment, f.ownHandler);
        EXPECT_EQ(r.shell23, f.ownHandler ? 0 : 1);
    }
    EXPECT_EQ(r.clobbered, 0) << "the Ctrl-C handler wrote 64 KiB away from its stack";
}

INSTANTIATE_TEST_SUITE_P(Injected, DosFaults, ::testing::ValuesIn(AllFaults()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
