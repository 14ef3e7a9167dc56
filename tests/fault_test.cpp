// Failures injected into the real program with strace: a system call made to
// fail, come up short or bring a keyboard interrupt, at a chosen place of a
// run. The place is found by tracing the same run once without the fault.
#include <gtest/gtest.h>

#include <set>

#include "cases.h"
#include "faults.h"
#include "support.h"

namespace {

using namespace support;

const std::string Program = LOREFIX_BINARY;
const std::string Strace = STRACE_BINARY;

struct Call {
    std::string name;
    long fd;
    bool afterTargetOpen;
    bool opensTarget = false;
};

std::vector<Call> Trace(const std::vector<std::string>& words, RunOptions options) {
    Folder logs;
    const std::string log = (logs / "trace").string();
    options.prefix = {Strace, "-qq", "-o", log, "-e", "trace=openat,open,lseek,read,write,close"};
    RunProgram(words, options);
    std::vector<Call> calls;
    std::istringstream in(ReadFile(log));
    std::string line;
    bool opened = false;
    while (std::getline(in, line)) {
        size_t paren = line.find('(');
        if (paren == std::string::npos) continue;
        Call call{line.substr(0, paren), -1, opened};
        if (call.name == "openat" || call.name == "open") {
            if (line.find("\"PROG.EXE\"") != std::string::npos) opened = call.opensTarget = true;
        } else {
            call.fd = std::strtol(line.c_str() + paren + 1, nullptr, 10);
        }
        calls.push_back(call);
    }
    return calls;
}

// Which call of its name, counted over the whole run as strace counts them,
// is the k-th (from 1) to this handle after the target was opened. The last
// one when k is 0.
int Ordinal(const std::vector<Call>& calls, const std::string& name, long fd, int k) {
    int ordinal = 0;
    int seen = 0;
    int last = 0;
    for (const Call& c : calls) {
        if (c.name != name) continue;
        ++ordinal;
        if (c.fd != fd || (fd == 3 && !c.afterTargetOpen)) continue;
        last = ordinal;
        if (++seen == k) return ordinal;
    }
    return k == 0 ? last : -1;
}

// A fault only the host program meets, named by its system call.
struct HostFault {
    std::string name;
    std::vector<std::string> arguments;
    Output output;
    std::string syscall;
    long fd;  // 3: the target, 1: standard output
    int k;    // 0: the last such call
    std::string action;
    int exitCode;
    std::string expectedOutput;
    int written;  // delimiters that hold the new characters (16 and more: all)
    bool videoWritten = false;
};

void PrintTo(const HostFault& f, std::ostream* out) { *out << f.name; }

using faults::B;
using faults::Listing;
using faults::ListOnlyText;
using faults::PartlyPatched;
using faults::Patch;
using faults::Report;

std::vector<HostFault> HostFaults() {
    return {
        // A terminal gets each statement at once, so the report follows the first line.
        {"TerminalWriteFails", Patch, Output::Terminal, "write", 1, 2, "error=EIO", 162,
         B.substr(0, 54) + Report("162", "0001:0001"), 0},
        // A file gets 128 bytes at a time: the first piece is lost with the failure.
        {"FileWriteFails", Patch, Output::File, "write", 1, 1, "error=ENOSPC", 101,
         Report("101", "0001:0001"), 0},
        // A terminal that takes nothing has only lost that text.
        {"TerminalWriteShort", Patch, Output::Terminal, "write", 1, 2, "retval=0", 0,
         B.substr(0, 54) + B.substr(108) + Listing + cases::PatchTail('{', '}'), 16, true},
        // strace brings the signal once the write is made.
        {"InterruptWhilePatching", Patch, Output::File, "write", 3, 5, "signal=SIGINT", 255,
         B + Listing, 5},
    };
}

RunResult RunInjected(const std::vector<std::string>& words, RunOptions options,
                      const std::string& syscall, const std::string& action, int when) {
    options.prefix = {Strace, "-qq",
                      "-o",   "/dev/null",
                      "-e",   "trace=" + syscall,
                      "-e",   "inject=" + syscall + ":" + action + ":when=" + std::to_string(when)};
    return RunProgram(words, options);
}

// The outcome of a fault: output, exit code and target.
void Expect(const RunResult& r, int exitCode, const std::string& output, const std::string& target,
            int written, bool video) {
    EXPECT_EQ(r.output, output);
    EXPECT_EQ(r.exitCode, exitCode);
    EXPECT_TRUE(target == PartlyPatched(written, video)) << "the target holds other bytes";
}

class Injected : public ::testing::TestWithParam<HostFault> {};

TEST_P(Injected, ReportExitCodeAndTarget) {
    if (Strace.empty()) GTEST_SKIP() << "strace is not installed: apt-get install strace";
    const HostFault& f = GetParam();
    Folder folder;
    const std::string before = cases::FixtureBytes(cases::Good);
    std::vector<std::string> words = {Program};
    words.insert(words.end(), f.arguments.begin(), f.arguments.end());
    RunOptions options;
    options.cwd = folder.path();
    options.output = f.output;
    if (f.output == Output::Terminal) options.environment = {"LC_ALL=C"};

    WriteFile(folder / "PROG.EXE", before);
    int when = Ordinal(Trace(words, options), f.syscall, f.fd, f.k);
    ASSERT_GT(when, 0);
    WriteFile(folder / "PROG.EXE", before);

    RunResult r = RunInjected(words, options, f.syscall, f.action, when);
    Expect(r, f.exitCode, f.expectedOutput, ReadFile(folder / "PROG.EXE"), f.written,
           f.videoWritten);
}

INSTANTIATE_TEST_SUITE_P(Strace, Injected, ::testing::ValuesIn(HostFaults()),
                         [](const auto& info) { return info.param.name; });

// The system call that an operation of a run makes, and which of them (from
// 1, or 0 for the last) is the k-th such operation.
struct SystemCall {
    std::string name;
    long fd;
    int k;
};

SystemCall CallFor(faults::Operation at, int k) {
    using O = faults::Operation;
    switch (at) {
        case O::SizeMove:
            return {"lseek", 3, k};
        case O::ListSeek:
            return {"lseek", 3, 3 + k};
        case O::ListRead:
            return {"read", 3, k};
        case O::PatchSeek:
            return {"lseek", 3, 3 + 16 + k};
        case O::TargetWrite:
            return {"write", 3, k};
        case O::NewListRead:
            return {"read", 3, 16 + k};
        case O::Close:
            return {"close", 3, 0};
        case O::ConsoleWrite:
            return {"write", 1, k};
    }
    return {};
}

// What strace does to the call; an error number as the errno that the
// program maps onto it.
std::string StraceAction(faults::Action action, int number) {
    switch (action) {
        case faults::Action::Short:
            return "retval=0";
        case faults::Action::Interrupt:
            return "signal=SIGINT";
        case faults::Action::Error:
            break;
    }
    switch (number) {
        case 5:
            return "error=EACCES";
        case 6:
            return "error=EBADF";
        case 150:
            return "error=EROFS";
        case 162:
            return "error=EIO";
    }
    ADD_FAILURE() << "no errno for " << number;
    return {};
}

class Shared : public ::testing::TestWithParam<faults::Fault> {};

TEST_P(Shared, ReportExitCodeAndTarget) {
    if (Strace.empty()) GTEST_SKIP() << "strace is not installed: apt-get install strace";
    const faults::Fault& f = GetParam();
    Folder folder;
    std::vector<std::string> words = {Program};
    words.insert(words.end(), f.arguments.begin(), f.arguments.end());
    RunOptions options;
    options.cwd = folder.path();
    WriteFile(folder / "PROG.EXE", cases::FixtureBytes(cases::Good));
    const SystemCall call = CallFor(f.at, f.k);
    int when = Ordinal(Trace(words, options), call.name, call.fd, call.k);
    ASSERT_GT(when, 0);
    WriteFile(folder / "PROG.EXE", cases::FixtureBytes(cases::Good));
    RunResult r = RunInjected(words, options, call.name, StraceAction(f.action, f.number), when);
    Expect(r, f.exitCode, f.output, ReadFile(folder / "PROG.EXE"), f.written, f.videoWritten);
}

INSTANTIATE_TEST_SUITE_P(Strace, Shared, ::testing::ValuesIn(faults::Shared()),
                         [](const auto& info) { return info.param.name; });

// Every system error the program tells apart, and one it does not.
const std::pair<const char*, int> ErrorNumbers[] = {
    {"ENOENT", 2},   {"ENOTDIR", 3},  {"ELOOP", 3},    {"ENAMETOOLONG", 3}, {"EMFILE", 4},
    {"ENFILE", 4},   {"EACCES", 5},   {"EPERM", 5},    {"EISDIR", 5},       {"ETXTBSY", 5},
    {"EBADF", 6},    {"ENOSPC", 101}, {"EDQUOT", 101}, {"EFBIG", 101},      {"EPIPE", 101},
    {"EROFS", 150},  {"ENXIO", 152},  {"ENODEV", 152}, {"ENOMEDIUM", 152},  {"EIO", 162},
    {"EINVAL", 162},
};

TEST(ErrorNumbers, EachAtATargetWrite) {
    if (Strace.empty()) GTEST_SKIP() << "strace is not installed: apt-get install strace";
    Folder folder;
    RunOptions options;
    options.cwd = folder.path();
    WriteFile(folder / "PROG.EXE", cases::FixtureBytes(cases::Good));
    const int when = Ordinal(Trace({Program, "PROG.EXE", "123", "125"}, options), "write", 3, 1);
    for (const auto& [name, number] : ErrorNumbers) {
        WriteFile(folder / "PROG.EXE", cases::FixtureBytes(cases::Good));
        RunResult r = RunInjected({Program, "PROG.EXE", "123", "125"}, options, "write",
                                  std::string("error=") + name, when);
        char digits[4];
        snprintf(digits, sizeof digits, "%03d", number);
        EXPECT_EQ(r.exitCode, number) << name;
        EXPECT_EQ(r.output, B + Listing + Report(digits, "0003:0005")) << name;
    }
}

// Whatever the reason, a target that does not open is not found.
TEST(ErrorNumbers, EachAtTheOpen) {
    if (Strace.empty()) GTEST_SKIP() << "strace is not installed: apt-get install strace";
    Folder folder;
    RunOptions options;
    options.cwd = folder.path();
    WriteFile(folder / "PROG.EXE", cases::FixtureBytes(cases::Good));
    const std::vector<Call> calls = Trace({Program, "PROG.EXE", "123", "125"}, options);
    int when = 0;
    for (const Call& c : calls) {
        if (c.name != "openat") continue;
        ++when;
        if (c.opensTarget) break;
    }
    WriteFile(folder / "PROG.EXE", cases::FixtureBytes(cases::Good));
    for (const auto& [name, number] : ErrorNumbers) {
        RunResult r = RunInjected({Program, "PROG.EXE", "123", "125"}, options, "openat",
                                  std::string("error=") + name, when);
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_EQ(r.output, B + cases::NotFound("PROG.EXE")) << name;
        EXPECT_TRUE(ReadFile(folder / "PROG.EXE") == cases::FixtureBytes(cases::Good)) << name;
    }
}

// On a terminal every output statement goes out when it ends, each listed
// byte among them: 5 banner lines, the caption, 16 bytes, the line end and
// 4 usage lines.
TEST(TerminalOutput, EachListedByteIsWrittenAtOnce) {
    if (Strace.empty()) GTEST_SKIP() << "strace is not installed: apt-get install strace";
    Folder folder;
    WriteFile(folder / "PROG.EXE", cases::FixtureBytes(cases::Good));
    RunOptions options;
    options.cwd = folder.path();
    options.output = Output::Terminal;
    options.environment = {"LC_ALL=C"};
    Folder logs;
    options.prefix = {Strace, "-qq", "-o", (logs / "trace").string(), "-e", "trace=write"};
    RunResult r = RunProgram({Program, "PROG.EXE"}, options);
    EXPECT_EQ(r.output, ListOnlyText);
    std::istringstream in(ReadFile(logs / "trace"));
    std::vector<long> lengths;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("write(1,", 0) == 0)
            lengths.push_back(std::strtol(line.c_str() + line.rfind(", ") + 2, nullptr, 10));
    ASSERT_EQ(lengths.size(), 27u);
    EXPECT_EQ(std::vector<long>(lengths.begin() + 6, lengths.begin() + 22),
              std::vector<long>(16, 1));
}

// Nothing is undone after a failure, and nothing needs to be: the same
// command again finishes the job, and its first listing shows how far the
// broken run got.
TEST(Interrupted, RunningAgainCompletesThePatch) {
    if (Strace.empty()) GTEST_SKIP() << "strace is not installed: apt-get install strace";
    Folder folder;
    WriteFile(folder / "PROG.EXE", cases::FixtureBytes(cases::Good));
    std::vector<std::string> words = {Program, "PROG.EXE", "123", "125"};
    RunOptions options;
    options.cwd = folder.path();
    int when = Ordinal(Trace(words, options), "write", 3, 11);
    WriteFile(folder / "PROG.EXE", cases::FixtureBytes(cases::Good));
    options.prefix = {
        Strace, "-qq",         "-o", "/dev/null",
        "-e",   "trace=write", "-e", "inject=write:signal=SIGINT:when=" + std::to_string(when)};
    ASSERT_EQ(RunProgram(words, options).exitCode, 255);

    options.prefix.clear();
    RunResult again = RunProgram(words, options);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.output, faults::B + "Current delimeters: {{{{{{{{}}}\xAF\xAF\xAF\xAF\xAF\r\n" +
                                cases::PatchTail('{', '}'));
    EXPECT_EQ(ReadFile(folder / "PROG.EXE"), cases::PatchedBytes(cases::Good, '{', '}'));
}

// Started with the interrupt ignored, as a shell without job control starts
// `lorefix ... &`, the program leaves it ignored: a Ctrl-C in the middle of
// the listing changes nothing, and the same run with it not ignored ends.
TEST(Interrupted, IgnoredAtTheStartStaysIgnored) {
    if (Strace.empty()) GTEST_SKIP() << "strace is not installed: apt-get install strace";
    for (const bool ignored : {true, false}) {
        Folder folder;
        WriteFile(folder / "PROG.EXE", cases::FixtureBytes(cases::Good));
        const std::vector<std::string> words = {Program, "PROG.EXE", "123", "125"};
        RunOptions options;
        options.cwd = folder.path();
        // The fourth read of the listing, wherever the start-up's own reads
        // leave it.
        const int when = Ordinal(Trace(words, options), "read", 3, 4);
        ASSERT_GT(when, 0);
        WriteFile(folder / "PROG.EXE", cases::FixtureBytes(cases::Good));  // the trace patched it
        std::vector<std::string> all = {
            "/bin/sh",    "-c",        std::string(ignored ? "trap '' INT; " : "") + "exec \"$@\"",
            "sh",         Strace,      "-qq",
            "-o",         "/dev/null", "-e",
            "trace=read", "-e",        "inject=read:signal=SIGINT:when=" + std::to_string(when)};
        all.insert(all.end(), words.begin(), words.end());
        RunResult r = RunProgram(all, options);
        EXPECT_EQ(r.exitCode, ignored ? 0 : 255);
        EXPECT_EQ(ReadFile(folder / "PROG.EXE") == cases::PatchedBytes(cases::Good, '{', '}'),
                  ignored);
    }
}

// With standard handles closed, the target must not be opened on one of
// them, where console text or an error report could reach it.
TEST(StandardHandles, TargetNeverTakesAClosedOne) {
    if (Strace.empty()) GTEST_SKIP() << "strace is not installed: apt-get install strace";
    Folder folder;
    WriteFile(folder / "PROG.EXE", cases::FixtureBytes(cases::Good));
    Folder logs;
    RunOptions options;
    options.cwd = folder.path();
    options.closeInputAndErrors = true;
    options.prefix = {Strace, "-qq", "-o", (logs / "trace").string(), "-e", "trace=openat"};
    RunResult r = RunProgram({Program, "PROG.EXE", "123", "125"}, options);
    EXPECT_EQ(r.exitCode, 0);
    const std::string trace = ReadFile(logs / "trace");
    const size_t open = trace.find("\"PROG.EXE\"");
    ASSERT_NE(open, std::string::npos) << trace;
    const size_t equals = trace.find("= ", open);
    EXPECT_GE(std::atoi(trace.c_str() + equals + 2), 3) << trace.substr(open, 80);
    EXPECT_EQ(ReadFile(folder / "PROG.EXE"), cases::PatchedBytes(cases::Good, '{', '}'));
}

// A long name is looked up a folder at a time, each folder held open only
// while the next part is looked up in it: every folder the walk opens is
// closed again, on every way out of it (the name found, a part that is not
// there, a part too long).
TEST(StandardHandles, TheLongNameWalkLeavesNoFolderOpen) {
    if (Strace.empty()) GTEST_SKIP() << "strace is not installed: apt-get install strace";
    Folder folder;
    WriteFile(folder / "PROG.EXE", cases::FixtureBytes(cases::Good));
    std::string dots;
    for (int i = 0; i < 2100; ++i) dots += "./";
    for (const std::string& name :
         {dots + "PROG.EXE", dots + "NOSUCH/PROG.EXE", dots + std::string(256, 'G') + "/PROG.EXE",
          "/proc/self/cwd/" + dots + "PROG.EXE"}) {
        Folder logs;
        RunOptions options;
        options.cwd = folder.path();
        options.output = Output::Path;
        options.outputPath = folder / "PROG.EXE";
        options.outputFlags = O_WRONLY | O_APPEND;
        options.prefix = {Strace, "-qq", "-o", (logs / "trace").string(), "-e", "trace=openat,close"};
        RunProgram({Program, name, "123", "125"}, options);
        std::set<long> open;
        int opened = 0;
        std::istringstream lines(ReadFile(logs / "trace"));
        for (std::string line; std::getline(lines, line);) {
            const size_t equals = line.rfind(" = ");
            if (equals == std::string::npos) continue;
            if (line.rfind("openat(", 0) == 0 && line.find("O_DIRECTORY") != std::string::npos) {
                const long fd = std::strtol(line.c_str() + equals + 3, nullptr, 10);
                if (fd >= 0) {
                    open.insert(fd);
                    ++opened;
                }
            } else if (line.rfind("close(", 0) == 0) {
                open.erase(std::strtol(line.c_str() + 6, nullptr, 10));
            }
        }
        EXPECT_GT(opened, 2000) << name.substr(4190);
        EXPECT_TRUE(open.empty()) << name.substr(4190) << ": " << open.size() << " folders left open";
    }
}

}  // namespace
