// lorefix.wasm through the Node runner, which runs the same lorefix.js as
// the page: every case of the shared table, each compared with the table and
// with the host program's run, to a file and on a UTF-8 terminal; and the
// runner under the faults the host program meets, against the host's run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>

#include <map>
#include <sstream>

#include "cases.h"
#include "cp437.h"
#include "faults.h"
#include "redirections.h"
#include "support.h"

namespace {

using namespace support;

const std::string Node = NODE_BINARY;
const std::string Wasm = LOREFIX_WASM;
const std::string Runner = WEB_RUNNER;
const std::string Program = LOREFIX_BINARY;
const std::string Strace = STRACE_BINARY;

#define SKIP_WITHOUT_NODE()                                                         \
    if (Wasm.empty()) GTEST_SKIP() << "no lorefix.wasm: apt-get install clang lld"; \
    if (Node.empty()) GTEST_SKIP() << "node is not installed: apt-get install nodejs"

// What a UTF-8 terminal shows of the console text that the program writes
// to a file: line ends stay, printable ASCII is itself, and every other byte
// is code page 437's picture. (The table's names are ASCII.)
std::string OnUtf8Screen(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\r\n";
            ++i;
        } else if (byte >= 32 && byte < 127) {
            out += static_cast<char>(byte);
        } else {
            uint8_t encoded[3];
            uint8_t n = EncodeUtf8(Cp437Glyph(byte), encoded);
            out.append(reinterpret_cast<const char*>(encoded), n);
        }
    }
    return out;
}

RunResult RunWeb(const std::vector<std::string>& words, RunOptions o) {
    std::vector<std::string> argv = {Node, Runner, Wasm};
    argv.insert(argv.end(), words.begin(), words.end());
    return RunProgram(argv, o);
}

class WebCase : public ::testing::TestWithParam<cases::Case> {};

TEST_P(WebCase, AgreesWithTheTableAndTheHost) {
    SKIP_WITHOUT_NODE();
    const cases::Case& c = GetParam();
    const std::vector<std::string> words = cases::ShellWords(c.commandLine);
    Folder web, host;
    for (const Folder* f : {&web, &host})
        if (c.fixture.present) WriteFile(*f / c.fixtureName, cases::FixtureBytes(c.fixture));

    RunOptions o;
    o.cwd = web.path();
    if (c.outputToNull) o.output = Output::Null;
    RunResult r = RunWeb(words, o);

    std::vector<std::string> argv = {Program};
    argv.insert(argv.end(), words.begin(), words.end());
    RunOptions h;
    h.cwd = host.path();
    h.output = o.output;
    RunResult onHost = RunProgram(argv, h);

    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.exitCode, onHost.exitCode);
    if (!c.outputToNull) {
        EXPECT_EQ(r.output, c.output);
        EXPECT_EQ(r.output, onHost.output);
    }
    if (c.fixture.present) {
        const std::string expected = c.patched ? cases::PatchedBytes(c.fixture, c.start, c.end)
                                               : cases::FixtureBytes(c.fixture);
        EXPECT_TRUE(ReadFile(web / c.fixtureName) == expected) << "the target differs";
        EXPECT_TRUE(ReadFile(host / c.fixtureName) == expected) << "the host's target differs";
    }
    EXPECT_EQ(web.Names(), host.Names()) << "a file was created";
}

INSTANTIATE_TEST_SUITE_P(Table, WebCase, ::testing::ValuesIn(cases::For(cases::Host)),
                         [](const auto& info) { return info.param.name; });

// A file that does not open for reading and writing is not handed to the
// program, as no other system would open it: "File not found: ".
TEST(WebRunner, ReadOnlyFileAndFolderAreNotFound) {
    SKIP_WITHOUT_NODE();
    Folder f;
    const std::string before = cases::FixtureBytes(cases::Good);
    WriteFile(f / "PROG.EXE", before);
    chmod((f / "PROG.EXE").c_str(), 0444);
    fs::create_directory(f / "DIR.EXE");
    RunOptions o;
    o.cwd = f.path();
    std::vector<std::string> prefix;
    // Root may write any file, so it tries as an ordinary user, with copies
    // of what it runs in a folder that user can reach.
    std::string runner = Runner;
    std::string wasm = Wasm;
    Folder tools;
    if (geteuid() == 0) {
        runner = (tools / "run_node.js").string();
        wasm = (tools / "lorefix.wasm").string();
        for (const std::string name : {"run_node.js", "lorefix.js", "lorefix.wasm"})
            CopyForAnyone(fs::path(Runner).parent_path() / name, tools / name);
        o.prefix = AsNobody();
    }
    for (const std::string name : {"PROG.EXE", "DIR.EXE"}) {
        RunResult r = RunProgram({Node, runner, wasm, name, "123", "125"}, o);
        EXPECT_EQ(r.output, cases::Banner() + cases::NotFound(name)) << r.errors;
        EXPECT_EQ(r.exitCode, 1);
    }
    EXPECT_TRUE(ReadFile(f / "PROG.EXE") == before);
}

// A name that is not ASCII is the name as the system spells it, in UTF-8,
// and is shown so; one with a blank is one word.
TEST(WebRunner, NamesAreKeptWhole) {
    SKIP_WITHOUT_NODE();
    Folder f;
    for (const std::string name : {"CAFÉ.EXE", "MY PROG.EXE"}) {
        WriteFile(f / name, cases::FixtureBytes(cases::Good));
        RunOptions o;
        o.cwd = f.path();
        RunResult r = RunWeb({name, "123", "125"}, o);
        EXPECT_EQ(r.exitCode, 0) << name;
        EXPECT_TRUE(ReadFile(f / name) == cases::PatchedBytes(cases::Good, '{', '}')) << name;
        r = RunWeb({name, "0", "125"}, o);
        // The refusal's text is ASCII, so it shows as it is written.
        EXPECT_EQ(r.output, cases::Banner() + cases::CurrentListing(cases::Patched) +
                                cases::Refused(name));
    }
}

// Standard output and standard error sent back into the target: the runner
// asks the same question of its own standard handles as the host program.
class WebRedirection : public ::testing::TestWithParam<redirections::Case> {};

TEST_P(WebRedirection, NothingButThePatchReachesTheTarget) {
    SKIP_WITHOUT_NODE();
    redirections::RunAndExpectNothingButThePatch(GetParam(), {Node, Runner, Wasm});
}

INSTANTIATE_TEST_SUITE_P(Table, WebRedirection, ::testing::ValuesIn(redirections::ForShell()),
                         [](const auto& info) { return info.param.name; });

// What opens for reading and writing but is no regular file has no length,
// and a file past 2 GiB is never read whole: the runner agrees with the host
// program on each.
TEST(WebRunner, FilesOfEveryKindAgreeWithTheHost) {
    SKIP_WITHOUT_NODE();
    Folder f;
    ASSERT_EQ(mkfifo((f / "FIFO").c_str(), 0600), 0);
    {
        int fd = open((f / "BIG.EXE").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_EQ(ftruncate(fd, off_t{3} << 30), 0);  // sparse: no room taken
        close(fd);
    }
    // Past 4 GiB by exactly the known size: its length must not pass for
    // its low 32 bits.
    {
        int fd = open((f / "HUGE.EXE").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_EQ(ftruncate(fd, (off_t{1} << 32) + cases::GoodSize), 0);
        close(fd);
    }
    for (const std::string name : {"FIFO", "/dev/null", "BIG.EXE", "HUGE.EXE"}) {
        RunOptions o;
        o.cwd = f.path();
        RunResult r = RunWeb({name, "123", "125"}, o);
        RunResult onHost = RunProgram({Program, name, "123", "125"}, o);
        EXPECT_EQ(r.output, cases::Banner() + cases::WrongSize(name)) << r.errors;
        EXPECT_EQ(r.output, onHost.output) << name;
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_EQ(onHost.exitCode, 1) << name;
        EXPECT_EQ(r.errors, "") << name;
    }
    EXPECT_EQ(fs::file_size(f / "BIG.EXE"), uintmax_t{3} << 30);
    EXPECT_EQ(fs::file_size(f / "HUGE.EXE"), (uintmax_t{1} << 32) + cases::GoodSize);
}

// The console's writes, as strace shows them: each write to standard output
// and its bytes, in order.
std::vector<std::string> ConsoleWrites(const std::string& log) {
    std::vector<std::string> writes;
    std::istringstream lines(ReadFile(log));
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("write(1, ");
        if (at != std::string::npos) writes.push_back(line.substr(at));
    }
    return writes;
}

// Standard output is a device only where it is one, and gets pictures only
// where it is a UTF-8 terminal: to a file, and to /dev/null (a device, no
// terminal) in a UTF-8 locale, the runner writes what the host writes, in
// the same writes, the held-back text of a file 128 bytes at a time.
TEST(WebRunner, WritesTheConsoleAsTheHostDoes) {
    SKIP_WITHOUT_NODE();
    if (Strace.empty()) GTEST_SKIP() << "strace is not installed: apt-get install strace";
    for (const Output output : {Output::File, Output::Null}) {
        std::vector<std::string> seen[2];
        for (const bool web : {false, true}) {
            Folder f;
            WriteFile(f / "PROG.EXE", cases::FixtureBytes(cases::Good));
            const std::string log = (f / "trace").string();
            RunOptions o;
            o.cwd = f.path();
            o.output = output;
            o.prefix = {Strace, "-f", "-qq", "-xx", "-s", "200", "-e", "trace=write", "-o", log};
            std::vector<std::string> words = {Program};
            if (web) words = {Node, Runner, Wasm};
            words.insert(words.end(), faults::Patch.begin(), faults::Patch.end());
            EXPECT_EQ(RunProgram(words, o).exitCode, 0);
            seen[web] = ConsoleWrites(log);
        }
        EXPECT_EQ(seen[1], seen[0]) << (output == Output::File ? "to a file" : "to /dev/null");
        // A file gets its 395 bytes in four writes; a device each statement.
        if (output == Output::File) EXPECT_EQ(seen[0].size(), 4u);
        else EXPECT_GT(seen[0].size(), 16u);
    }
}

// The locale decides whether a terminal speaks UTF-8, LC_ALL before
// LC_CTYPE before LANG, an empty one no decision: the runner as the host.
TEST(WebRunner, TheLocaleDecidesAsOnTheHost) {
    SKIP_WITHOUT_NODE();
    for (const std::vector<std::string>& environment :
         std::vector<std::vector<std::string>>{{"LC_ALL=", "LANG=C.UTF-8"},
                                               {"LC_ALL=", "LC_CTYPE=", "LANG=C.UTF-8"},
                                               {"LC_ALL=C", "LANG=C.UTF-8"},
                                               {"LC_CTYPE=C.UTF-8", "LANG=C"},
                                               {"LANG=en_ZZ.UTF-8"},
                                               {}}) {
        RunOptions o;
        o.output = Output::Terminal;
        o.environment = environment;
        o.environment.push_back("PATH=/usr/bin:/bin");
        const RunResult r = RunWeb({"NOSUCH.EXE"}, o);
        const RunResult onHost = RunProgram({Program, "NOSUCH.EXE"}, o);
        std::string said;
        for (const std::string& e : environment) said += e + " ";
        EXPECT_EQ(r.output, onHost.output) << said;
    }
}

// A part of a long name too long for the system names nothing: the output,
// another file, gets the program's text, and no refusal is said.
TEST(WebRunner, APartTooLongNamesNothingAsOnTheHost) {
    SKIP_WITHOUT_NODE();
    std::string longName;
    for (int i = 0; i < 2000; ++i) longName += "./";
    longName += std::string(256, 'G') + "/PROG.EXE";
    for (const std::vector<std::string>& program : {std::vector<std::string>{Program}, {Node, Runner, Wasm}}) {
        Folder f;
        WriteFile(f / "PROG.EXE", cases::FixtureBytes(cases::Good));
        RunOptions o;
        o.cwd = f.path();
        std::vector<std::string> words = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >>OUT.TXT"};
        words.insert(words.end(), program.begin(), program.end());
        words.insert(words.end(), {longName, "123", "125"});
        const RunResult r = RunProgram(words, o);
        EXPECT_EQ(r.exitCode, 1) << program[0];
        EXPECT_EQ(r.errors, "") << program[0];
        EXPECT_EQ(ReadFile(f / "OUT.TXT"), cases::Banner() + cases::NotFound(longName.substr(0, 4095))) << program[0];
    }
}

// The longest words the system passes reach the program; its name limit then
// cuts the name shown, as on the host.
TEST(WebRunner, WordsOfAnyLengthReachTheProgram) {
    SKIP_WITHOUT_NODE();
    const std::string word(131000, 'A');  // Linux passes at most 128 KiB a word
    RunOptions o;
    RunResult r = RunWeb({word, word, word}, o);
    EXPECT_EQ(r.exitCode, 1) << r.errors;
    EXPECT_EQ(r.output, cases::Banner() + cases::NotFound(word.substr(0, 4095)));
}

// A reader that another process left non-blocking, and that reads late, gets
// the whole console text all the same; and while it waits for that reader,
// the runner sleeps: from the moment it waits, it uses less than a fifth of
// the time that passes on the processor, where a loop that tried the write
// again would use all of it, however busy the machine. The host as well.
TEST(WebRunner, SlowReaderOnANonBlockingPipeGetsEverything) {
    SKIP_WITHOUT_NODE();
    const std::string name(4000, 'N');  // the text is more than the pipe holds
    for (const bool web : {false, true}) {
        std::vector<std::string> words = {Program};
        if (web) words = {Node, Runner, Wasm};
        words.push_back(name);
        PipedRun run = StartIntoPipe(words, ".", 0, true);
        // It waits once the pipe has no room for another 128 bytes.
        int pending = 0;
        for (int i = 0; i < 6000 && !(ioctl(run.out, FIONREAD, &pending) == 0 && pending > 4096 - 128); ++i)
            usleep(10 * 1000);
        EXPECT_GT(pending, 4096 - 128) << "the pipe never filled";
        const auto wall = [] {
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
        };
        const double since = wall(), usedBefore = CpuSeconds(run.pid);
        sleep(1);
        const double share = (CpuSeconds(run.pid) - usedBefore) / (wall() - since);
        EXPECT_LT(share, 0.2) << (web ? "the runner" : "the host") << " spins while the output is full";
        EXPECT_EQ(ReadToEnd(run.out), cases::Banner() + cases::NotFound(name));
        EXPECT_EQ(WaitFor(run.pid, 60), 1);
    }
}

// ---- the runner under faults, against the host program on the same files ----

// Runs the runner and the host program, each on a target of its own, with
// `options` and a command of its own around each (strace, or none), and
// expects the same exit code, console bytes and target.
void ExpectTheHostsOutcome(RunOptions options, const std::vector<std::string>& prefixForWeb,
                           const std::vector<std::string>& prefixForHost, const char* what) {
    Folder web, host;
    WriteFile(web / "PROG.EXE", cases::FixtureBytes(cases::Good));
    WriteFile(host / "PROG.EXE", cases::FixtureBytes(cases::Good));
    options.cwd = web.path();
    options.prefix = prefixForWeb;
    RunResult r = RunWeb(faults::Patch, options);
    options.cwd = host.path();
    options.prefix = prefixForHost;
    std::vector<std::string> argv = {Program};
    argv.insert(argv.end(), faults::Patch.begin(), faults::Patch.end());
    RunResult onHost = RunProgram(argv, options);
    EXPECT_EQ(r.exitCode, onHost.exitCode) << what << ": " << r.errors;
    EXPECT_EQ(r.output, onHost.output) << what;
    EXPECT_EQ(r.errors, onHost.errors) << what;
    EXPECT_TRUE(ReadFile(web / "PROG.EXE") == ReadFile(host / "PROG.EXE"))
        << what << ": the targets differ";
}

// A console that fails and a reader gone: the banner fails before the file
// is opened, as on the host.
TEST(WebFaults, ConsoleFailuresEndAsOnTheHost) {
    SKIP_WITHOUT_NODE();
    for (Output output : {Output::Full, Output::BrokenPipe}) {
        RunOptions o;
        o.output = output;
        ExpectTheHostsOutcome(o, {}, {}, output == Output::Full ? "/dev/full" : "a broken pipe");
    }
}

// /dev/null opened for reading and writing, as a caller that throws the
// output away opens it (1<>/dev/null, Python's DEVNULL, Node's 'ignore'),
// is /dev/null for both programs: they patch. Node puts such a handle in
// place of a standard output that was closed, so the runner patches there
// too, where the host's first write fails with 6.
TEST(WebFaults, DevNullForReadingAndWritingIsDevNull) {
    SKIP_WITHOUT_NODE();
    RunOptions o;
    o.output = Output::Path;
    o.outputPath = "/dev/null";
    o.outputFlags = O_RDWR;
    ExpectTheHostsOutcome(o, {}, {}, "1<>/dev/null");
    Folder web, host;
    WriteFile(web / "PROG.EXE", cases::FixtureBytes(cases::Good));
    WriteFile(host / "PROG.EXE", cases::FixtureBytes(cases::Good));
    RunOptions closed;
    closed.output = Output::Closed;
    closed.cwd = web.path();
    EXPECT_EQ(RunWeb(faults::Patch, closed).exitCode, 0);
    EXPECT_TRUE(ReadFile(web / "PROG.EXE") == cases::PatchedBytes(cases::Good, '{', '}'));
    closed.cwd = host.path();
    EXPECT_EQ(RunProgram({Program, "PROG.EXE", "123", "125"}, closed).exitCode, 6);
}

// The first write to the target fails, as on a full disk (101), a
// write-protected one (150) or with an error that has no number of its own
// (EIO, 162): the listing, the report and the number, each program at its
// own call of the same kind.
TEST(WebFaults, FailingTargetWriteEndsAsOnTheHost) {
    SKIP_WITHOUT_NODE();
    if (Strace.empty()) GTEST_SKIP() << "strace is not installed: apt-get install strace";
    // The host writes its target and its console alike with write(): a
    // clean run is traced to find the first write to the target, fd 3.
    Folder f;
    WriteFile(f / "PROG.EXE", cases::FixtureBytes(cases::Good));
    const std::string log = (f / "trace").string();
    RunOptions o;
    o.cwd = f.path();
    o.prefix = {Strace, "-qq", "-o", log, "-e", "trace=write"};
    RunProgram({Program, "PROG.EXE", "123", "125"}, o);
    std::istringstream lines(ReadFile(log));
    std::string line;
    int first = 0;
    for (int n = 1; std::getline(lines, line); ++n)
        if (line.rfind("write(3,", 0) == 0) {
            first = n;
            break;
        }
    ASSERT_GT(first, 0) << ReadFile(log);
    for (const std::string error : {"ENOSPC", "EROFS", "EIO"}) {
        auto inject = [&](const std::string& call, int when, bool threads) {
            std::vector<std::string> p = {Strace, "-qq", "-o", "/dev/null"};
            if (threads) p.push_back("-f");
            for (const std::string& e :
                 {"trace=" + call, "inject=" + call + ":error=" + error + ":when=" + std::to_string(when)})
                p.insert(p.end(), {"-e", e});
            return p;
        };
        // The runner writes its target at a position, the console at none.
        ExpectTheHostsOutcome(RunOptions{}, inject("pwrite64", 1, true), inject("write", first, false),
                              error.c_str());
    }
}

// A Ctrl-C during the patch reaches the program at its next call: 255, the
// text so far, and the target as a run stopped there leaves it, which a
// second run completes.
TEST(WebFaults, InterruptEndsWith255AndARunCompletesThePatch) {
    SKIP_WITHOUT_NODE();
    if (Strace.empty()) GTEST_SKIP() << "strace is not installed: apt-get install strace";
    Folder f;
    WriteFile(f / "PROG.EXE", cases::FixtureBytes(cases::Good));
    RunOptions o;
    o.cwd = f.path();
    // The signal comes with the fifth write; the main thread takes it, and
    // the program learns of it at its next call. Each read of the second
    // listing takes a tenth of a second longer, so that the run cannot end
    // before the main thread has taken it.
    o.prefix = {Strace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=pwrite64,pread64",
                "-e", "inject=pwrite64:signal=SIGINT:when=5",
                "-e", "inject=pread64:delay_enter=100000:when=17+"};
    RunResult r = RunWeb(faults::Patch, o);
    EXPECT_EQ(r.exitCode, 255) << r.errors;
    EXPECT_EQ(r.errors, "");
    // Had the main thread been slower still, the run would have stopped some
    // calls later: what it left must then agree with where it stopped.
    EXPECT_EQ(faults::Full.rfind(r.output, 0), 0u) << "text that is no prefix of the run's";
    EXPECT_EQ(r.output.rfind(faults::B + faults::Listing, 0), 0u);
    const std::string after = ReadFile(f / "PROG.EXE");
    int written = -1;
    for (int n = 5; n <= 16; ++n)
        if (after == faults::PartlyPatched(n, false)) written = n;
    EXPECT_GE(written, 5) << "the target holds other bytes";
    o.prefix.clear();
    r = RunWeb(faults::Patch, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(ReadFile(f / "PROG.EXE") == faults::PartlyPatched(16, true));
}

// A folder on the way to the target that may not be searched: the runner
// cannot tell whether standard output is the target, and refuses, as the
// host program does. (Standard error is a pipe: a file there could be the
// target too, and would get no line.)
TEST(WebFaults, UnsearchableFolderIsRefusedAsOnTheHost) {
    SKIP_WITHOUT_NODE();
    Folder f, tools;
    fs::create_directory(f / "d");
    WriteFile(f / "d" / "PROG.EXE", cases::FixtureBytes(cases::Good));
    chmod(f.path().c_str(), 0777);
    chmod((f / "d").c_str(), 0777);
    chmod((f / "d" / "PROG.EXE").c_str(), 0666);
    // The folder's owner takes the right to search it away.
    if (geteuid() == 0) {
        ASSERT_EQ(chown((f / "d").c_str(), Nobody, Nobody), 0);
    }
    for (const std::string name : {"run_node.js", "lorefix.js", "lorefix.wasm"})
        CopyForAnyone(fs::path(Runner).parent_path() / name, tools / name);
    CopyForAnyone(Program, tools / "lorefix");
    const std::string web = "'" + Node + "' '" + (tools / "run_node.js").string() + "' '" +
                            (tools / "lorefix.wasm").string() + "'";
    const std::string host = "'" + (tools / "lorefix").string() + "'";
    for (const std::string& program : {host, web}) {
        RunOptions o;
        o.cwd = f.path();
        if (geteuid() == 0) o.prefix = AsNobody();
        RunResult r = RunProgram({"/bin/sh", "-c",
                                  "exec 5>>d/PROG.EXE; chmod 000 d; { " + program +
                                      " d/PROG.EXE 123 125 >&5; echo $? >CODE.TXT; } 2>&1 |"
                                      " cat >ERR.TXT; chmod 777 d"},
                                 o);
        EXPECT_EQ(ReadFile(f / "CODE.TXT"), "1\n") << program;
        EXPECT_EQ(ReadFile(f / "ERR.TXT"),
                  "lorefix: cannot tell whether standard output is the file to be patched\n")
            << program;
        EXPECT_TRUE(ReadFile(f / "d" / "PROG.EXE") == cases::FixtureBytes(cases::Good)) << program;
        // Standard error a file in that folder too: it cannot be told from
        // the target either, so the refusal is not said there.
        RunProgram({"/bin/sh", "-c",
                    "exec 5>>d/PROG.EXE 6>>d/ERR.TXT; chmod 000 d; " + program +
                        " d/PROG.EXE 123 125 >&5 2>&6; echo $? >CODE.TXT; chmod 777 d"},
                   o);
        EXPECT_EQ(ReadFile(f / "CODE.TXT"), "1\n") << program;
        EXPECT_EQ(ReadFile(f / "d" / "ERR.TXT"), "") << program;
        EXPECT_TRUE(ReadFile(f / "d" / "PROG.EXE") == cases::FixtureBytes(cases::Good)) << program;
        fs::remove(f / "d" / "ERR.TXT");
    }
}

// ---- the words as typed, and the runner's own failures ----

// Node hands a script its words decoded as UTF-8, each byte it cannot
// decode made U+FFFD; the runner takes the bytes as typed, as the host
// does: a name that is not UTF-8 names that file and no other, beside a
// file whose name is U+FFFD, and output sent into it is refused.
TEST(WebRunner, WordsAreTheBytesAsTyped) {
    SKIP_WITHOUT_NODE();
    const std::string replacement = "\xEF\xBF\xBD.EXE";  // U+FFFD.EXE
    const struct {
        std::string name, shell;
    } rows[] = {
        {"\xFF.EXE", ""},
        {"\xFE.EXE", ""},  // names nothing
        {"CAF\xC9.EXE", ""},
        {"\xFF.EXE", ">>\"$NAME\""},
        {"\xFE.EXE", ">>\"$NAME\""},
    };
    for (const auto& row : rows) {
        Folder web, host;
        for (const Folder* f : {&web, &host})
            for (const std::string& file : {std::string("\xFF.EXE"), std::string("CAF\xC9.EXE"), replacement})
                WriteFile(*f / file, cases::FixtureBytes(cases::Good));
        auto run = [&](const Folder& f, std::vector<std::string> program) {
            RunOptions o;
            o.cwd = f.path();
            o.environment.push_back("NAME=" + row.name);
            std::vector<std::string> all = {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + row.shell};
            all.insert(all.end(), program.begin(), program.end());
            all.insert(all.end(), {row.name, "123", "125"});
            return RunProgram(all, o);
        };
        const RunResult r = run(web, {Node, Runner, Wasm});
        const RunResult onHost = run(host, {Program});
        EXPECT_EQ(r.exitCode, onHost.exitCode) << row.name << " " << row.shell << ": " << r.errors;
        EXPECT_EQ(r.output, onHost.output) << row.name;
        EXPECT_EQ(r.errors, onHost.errors) << row.name;
        for (const std::string& file : {std::string("\xFF.EXE"), std::string("CAF\xC9.EXE"), replacement})
            EXPECT_TRUE(ReadFile(web / file) == ReadFile(host / file)) << row.name << ": " << file;
        EXPECT_TRUE(ReadFile(web / replacement) == cases::FixtureBytes(cases::Good)) << row.name;
        EXPECT_EQ(web.Names(), host.Names());
    }
}

// The runner's own failures end with 254, a code the program never gives,
// and one line on standard error, the file untouched: its usage, and a
// limit on open files that leaves Node its start but not the runner's
// thread (where Node cannot even start, it ends in its own way, before the
// runner runs); the program's own answers stand wherever it could run.
TEST(WebRunner, ItsOwnFailuresEndWith254AndOneLine) {
    SKIP_WITHOUT_NODE();
    RunResult r = RunProgram({Node, Runner});
    EXPECT_EQ(r.exitCode, 254);
    EXPECT_EQ(r.errors, "run_node.js: usage: node run_node.js lorefix.wasm WORDS...\n");
    int failures = 0;
    for (int files = 12; files <= 40; ++files) {
        Folder f;
        WriteFile(f / "PROG.EXE", cases::FixtureBytes(cases::Good));
        RunOptions o;
        o.cwd = f.path();
        o.prefix = {"/usr/bin/prlimit", "--nofile=" + std::to_string(files)};
        r = RunWeb(faults::Patch, o);
        const bool untouched = ReadFile(f / "PROG.EXE") == cases::FixtureBytes(cases::Good);
        if (r.errors.rfind("run_node.js: ", 0) == 0) {
            ++failures;
            EXPECT_EQ(r.exitCode, 254) << files << ": " << r.errors;
            EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << files << ": " << r.errors;
        }
        if (r.exitCode == 0) {
            EXPECT_EQ(r.output, redirections::FullOutput()) << files;
        } else {
            EXPECT_TRUE(untouched) << files << " files: " << r.exitCode << " " << r.errors;
        }
    }
    EXPECT_GT(failures, 0) << "no limit made the runner fail on its own";
}

// A limit on the process's memory refuses the address space that Node
// reserves for a WebAssembly memory: the runner then runs itself again
// without that reservation, and the run is the host's, the words as typed.
TEST(WebRunner, AMemoryLimitLeavesTheRunAsOnTheHost) {
    SKIP_WITHOUT_NODE();
    const std::string name = "\xFF.EXE";
    for (const std::string limit : {"--as=16000000000", "--as=3000000000"}) {
        Folder web, host;
        WriteFile(web / name, cases::FixtureBytes(cases::Good));
        WriteFile(host / name, cases::FixtureBytes(cases::Good));
        RunOptions o;
        o.cwd = web.path();
        o.prefix = {"/usr/bin/prlimit", limit};
        RunResult r = RunWeb({name, "123", "125"}, o);
        o.cwd = host.path();
        RunResult onHost = RunProgram({Program, name, "123", "125"}, o);
        EXPECT_EQ(r.exitCode, 0) << limit << ": " << r.errors;
        EXPECT_EQ(r.exitCode, onHost.exitCode) << limit;
        EXPECT_EQ(r.output, onHost.output) << limit;
        EXPECT_TRUE(ReadFile(web / name) == ReadFile(host / name)) << limit;
    }
}

// ---- Ctrl-C, limits and odd files: the runner and the host on the same case ----

// Whether the process runs `program`.
bool Runs(pid_t pid, const std::string& program) {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == fs::canonical(program);
}

// Whether the host program has its own handler for SIGINT in place, as it
// has from its start. (Node has one of its own as it starts, before the
// runner runs: this says nothing of the runner.)
bool CatchesInterrupt(pid_t pid) {
    if (!Runs(pid, Program)) return false;
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) & 2) != 0;
    return false;
}

// How many of the process's handles are the file `fd` is open on.
int HandlesOn(pid_t pid, int fd) {
    struct stat file;
    fstat(fd, &file);
    int count = 0;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
        struct stat handle;
        if (stat(entry.path().c_str(), &handle) == 0 && handle.st_dev == file.st_dev &&
            handle.st_ino == file.st_ino)
            ++count;
    }
    return count;
}

// How many of the process's handles are the pipe that `reader` reads: the
// runner holds a second one once it is about to run the program. (Only
// once the process runs Node: a child not yet started holds both ends.)
int HandlesOnThePipe(pid_t pid, int reader) {
    if (!Runs(pid, Node)) return 0;
    return HandlesOn(pid, reader);
}

// Waits, up to a minute, until `ready`; false if it never was.
template <typename Ready>
bool Await(Ready ready) {
    for (int i = 0; i < 6000; ++i) {
        if (ready()) return true;
        usleep(10 * 1000);
    }
    return false;
}

// A Ctrl-C while a console write waits on a full pipe, blocking or not, that
// nobody reads: the run ends at once with 255, the text that could not go is
// lost, and the target is as the run left it; the runner as the host. With
// the pipe full from the start, the wait comes in the banner, before the
// file opens; with 256 bytes free, after the sixteen delimiter writes (the
// signal comes once they are in the file).
TEST(WebFaults, InterruptWhileTheConsoleWaitsEndsWith255) {
    SKIP_WITHOUT_NODE();
    for (const size_t free : {size_t{0}, size_t{256}})
        for (const bool nonBlocking : {false, true}) {
            struct Outcome {
                int exitCode;
                std::string output, target;
            } outcomes[2];
            for (const bool web : {false, true}) {
                Folder f;
                WriteFile(f / "PROG.EXE", cases::FixtureBytes(cases::Good));
                std::vector<std::string> words = {Program};
                if (web) words = {Node, Runner, Wasm};
                words.insert(words.end(), faults::Patch.begin(), faults::Patch.end());
                PipedRun run = StartIntoPipe(words, f.path(), 4096 - free, nonBlocking);
                const bool started = Await([&] {
                    return web ? HandlesOnThePipe(run.pid, run.out) >= 2 : CatchesInterrupt(run.pid);
                });
                if (free != 0)
                    Await([&] { return ReadFile(f / "PROG.EXE") == faults::PartlyPatched(16, false); });
                EXPECT_TRUE(started) << (web ? "the runner" : "the host") << " did not start";
                kill(run.pid, SIGINT);
                // Nobody reads until it has ended.
                outcomes[web].exitCode = WaitFor(run.pid, 30);
                outcomes[web].output = ReadToEnd(run.out);
                outcomes[web].target = ReadFile(f / "PROG.EXE");
            }
            const std::string what = std::to_string(free) + " free, " + (nonBlocking ? "non-blocking" : "blocking");
            EXPECT_EQ(outcomes[0].exitCode, 255) << what;
            EXPECT_EQ(outcomes[1].exitCode, 255) << what;
            EXPECT_EQ(outcomes[1].output, outcomes[0].output) << what;
            EXPECT_EQ(outcomes[0].output.size(), 4096u) << what;
            EXPECT_TRUE(outcomes[1].target == outcomes[0].target) << what;
            EXPECT_TRUE(outcomes[0].target == faults::PartlyPatched(free == 0 ? 0 : 16, false)) << what;
        }
}

// A Ctrl-C at the runner's first call of its own, right after its first
// line (strace brings it as the runner reads its words), ends the run before
// the program makes a call: 255, nothing written.
TEST(WebFaults, InterruptBeforeTheProgramRunsEndsWith255) {
    SKIP_WITHOUT_NODE();
    if (Strace.empty()) GTEST_SKIP() << "strace is not installed: apt-get install strace";
    Folder f;
    WriteFile(f / "PROG.EXE", cases::FixtureBytes(cases::Good));
    RunOptions o;
    o.cwd = f.path();
    o.prefix = {Strace, "-f", "-qq", "-o", "/dev/null", "-P", "/proc/self/cmdline",
                "-e", "trace=openat", "-e", "inject=openat:signal=SIGINT:when=1"};
    RunResult r = RunWeb(faults::Patch, o);
    EXPECT_EQ(r.exitCode, 255) << r.errors;
    EXPECT_EQ(r.output, "");
    EXPECT_TRUE(ReadFile(f / "PROG.EXE") == cases::FixtureBytes(cases::Good));
}

// Ctrl-C after Ctrl-C, once the run has begun (the banner is out; each read
// of the target slowed so that the run is still going), a millisecond apart
// until the process has ended: the first ends the run with 255, and none
// that follows kills the process, however late in its end it comes.
TEST(WebFaults, InterruptsOneAfterAnotherEndWith255) {
    SKIP_WITHOUT_NODE();
    if (Strace.empty()) GTEST_SKIP() << "strace is not installed: apt-get install strace";
    Folder f;
    WriteFile(f / "PROG.EXE", cases::FixtureBytes(cases::Good));
    std::vector<std::string> words = {Strace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=pread64",
                                      "-e", "inject=pread64:delay_enter=100000", Node, Runner, Wasm};
    words.insert(words.end(), faults::Patch.begin(), faults::Patch.end());
    PipedRun run = StartIntoPipe(words, f.path(), 0, false);
    std::string banner(cases::Banner().size(), '\0');
    size_t got = 0;
    while (got < banner.size()) {
        ssize_t n = read(run.out, banner.data() + got, banner.size() - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    EXPECT_EQ(banner, cases::Banner());
    // Signals to the runner itself, strace's child, through strace.
    pid_t runner = -1;
    Await([&] {
        std::istringstream children(ReadFile("/proc/" + std::to_string(run.pid) + "/task/" +
                                             std::to_string(run.pid) + "/children"));
        return static_cast<bool>(children >> runner);
    });
    int status = 0;
    for (int i = 0; i < 60000 && waitpid(run.pid, &status, WNOHANG) == 0; ++i) {
        kill(runner, SIGINT);
        usleep(1000);
    }
    ReadToEnd(run.out);
    EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 255);
}

// The caller's pipe is left as it was given: blocking, while the runner runs
// and after it has been killed, for the caller and whoever else writes to it.
TEST(WebRunner, LeavesTheCallersOutputBlocking) {
    SKIP_WITHOUT_NODE();
    Folder f;
    WriteFile(f / "PROG.EXE", cases::FixtureBytes(cases::Good));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(f.path().c_str()) != 0) DieInChild("chdir\n");
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<std::string> words = {Node, Runner, Wasm};
        words.insert(words.end(), faults::Patch.begin(), faults::Patch.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        DieInChild("execv\n");
    }
    // The banner shows the program runs; the pipe is full, so it waits.
    char first[64];
    ASSERT_GT(read(fds[0], first, sizeof first), 0);
    EXPECT_EQ(fcntl(fds[1], F_GETFL) & O_NONBLOCK, 0) << "non-blocking while the runner runs";
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(fcntl(fds[1], F_GETFL) & O_NONBLOCK, 0) << "non-blocking after the runner was killed";
    close(fds[0]);
    close(fds[1]);
}

// In a folder whose path is longer than the system's longest, both patch
// a file named relative to it; the runner too where its way back into that
// folder is slow (strace holds each chdir a fifth of a second before it is
// made): the program runs only once it is back.
TEST(WebRunner, AFolderOfAnyDepthAsOnTheHost) {
    SKIP_WITHOUT_NODE();
    const std::string part(200, 'd');
    for (const int run : {0, 1, 2}) {
        if (run == 2 && Strace.empty()) continue;
        const bool web = run != 0;
        Folder f;
        // 22 folders down: a path of over 4,400 bytes, made a folder at a time.
        int folder = open(f.path().c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < 22; ++i) {
            ASSERT_EQ(mkdirat(folder, part.c_str(), 0700), 0);
            const int next = openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY);
            close(folder);
            folder = next;
        }
        const int target = openat(folder, "PROG.EXE", O_CREAT | O_WRONLY, 0600);
        const std::string bytes = cases::FixtureBytes(cases::Good);
        ASSERT_EQ(write(target, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(target);
        std::vector<std::string> words = {Program};
        if (web) words = {Node, Runner, Wasm};
        if (run == 2)
            words.insert(words.begin(), {Strace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=chdir", "-e",
                                         "inject=chdir:delay_enter=200000"});
        words.insert(words.end(), faults::Patch.begin(), faults::Patch.end());
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            if (fchdir(folder) != 0) DieInChild("fchdir\n");
            dup2(out[1], 1);
            std::vector<char*> argv;
            for (std::string& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            DieInChild("execv\n");
        }
        close(out[1]);
        EXPECT_EQ(ReadToEnd(out[0]), redirections::FullOutput()) << words[0];
        EXPECT_EQ(WaitFor(pid, 60), 0) << words[0];
        std::string after(bytes.size(), '\0');
        const int patched = openat(folder, "PROG.EXE", O_RDONLY);
        EXPECT_EQ(read(patched, after.data(), after.size()), static_cast<ssize_t>(after.size()));
        close(patched);
        close(folder);
        EXPECT_TRUE(after == cases::PatchedBytes(cases::Good, '{', '}')) << words[0];
        RunProgram({"/bin/rm", "-rf", (f / part).string()});
    }
}

// A limit on the size of files (ulimit -f): a write past it fails with 101,
// where the host was killed by SIGXFSZ; with no room at all, the first
// console write to a file fails and nothing is opened; with room for the
// first delimiter only, the second write to the target fails, reported on
// a pipe.
TEST(WebFaults, AFileSizeLimitEndsWith101AsOnTheHost) {
    SKIP_WITHOUT_NODE();
    RunOptions o;
    o.prefix = {"/usr/bin/prlimit", "--fsize=0"};
    ExpectTheHostsOutcome(o, o.prefix, o.prefix, "no room");
    for (const bool web : {false, true}) {
        Folder f;
        WriteFile(f / "PROG.EXE", cases::FixtureBytes(cases::Good));
        std::vector<std::string> words = {"/usr/bin/prlimit", "--fsize=3072"};
        if (web) words.insert(words.end(), {Node, Runner, Wasm});
        else words.push_back(Program);
        words.insert(words.end(), faults::Patch.begin(), faults::Patch.end());
        PipedRun run = StartIntoPipe(words, f.path(), 0, false);
        EXPECT_EQ(ReadToEnd(run.out), faults::B + faults::Listing + faults::Report("101", "0003:0005"))
            << (web ? "the runner" : "the host");
        EXPECT_EQ(WaitFor(run.pid, 60), 101);
        EXPECT_TRUE(ReadFile(f / "PROG.EXE") == faults::PartlyPatched(1, false));
    }
}

// A file that says it is empty and still reads, as those of /proc do: the
// size cannot be learnt, and both end as the host's move to its end fails.
TEST(WebFaults, AFileThatSaysItIsEmptyEndsAsOnTheHost) {
    SKIP_WITHOUT_NODE();
    for (const std::string name : {"/proc/self/status", "/proc/self/comm"}) {
        RunResult r = RunWeb({name, "123", "125"}, RunOptions{});
        RunResult onHost = RunProgram({Program, name, "123", "125"});
        EXPECT_EQ(r.exitCode, onHost.exitCode) << name << ": " << r.errors;
        EXPECT_EQ(r.output, onHost.output) << name;
    }
    // Where it may be written, the size query is what fails.
    RunResult onHost = RunProgram({Program, "/proc/self/comm", "123", "125"});
    EXPECT_EQ(onHost.output, faults::B + faults::Report("162", "0001:0004"));
}

// On a UTF-8 terminal the runner shows what the host program shows: code
// page 437's pictures, and a name's control codes, C1 ones too, as
// pictures; the page's console is such a screen.
TEST(WebRunner, Utf8TerminalShowsWhatTheHostShows) {
    SKIP_WITHOUT_NODE();
    const std::string name =
        "\x1b[2J\xc2\x9b"
        "31m.exe";
    Folder web, host;
    WriteFile(web / "PROG.EXE", cases::FixtureBytes(cases::Good));
    WriteFile(host / "PROG.EXE", cases::FixtureBytes(cases::Good));
    RunOptions o;
    o.output = Output::Terminal;
    o.cwd = web.path();
    RunResult r = RunWeb({"PROG.EXE", "123", "125"}, o);
    o.cwd = host.path();
    RunResult onHost = RunProgram({Program, "PROG.EXE", "123", "125"}, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, OnUtf8Screen(redirections::FullOutput()));
    EXPECT_EQ(r.output, onHost.output);
    r = RunWeb({name}, o);
    EXPECT_EQ(r.output, OnUtf8Screen(cases::Banner()) + "File not found: ←[2J┬¢31m.exe\r\n");
    // C1 controls in UTF-8 are the pictures of their two bytes, never a lone
    // C2 before a picture, which a terminal would drop with it.
    const std::string controls =
        "A\xC2\x85"
        "B\xC2\x9B"
        "C\xC2\x80"
        "D.EXE";
    r = RunWeb({controls}, o);
    onHost = RunProgram({Program, controls}, o);
    EXPECT_EQ(r.output, OnUtf8Screen(cases::Banner()) + "File not found: A┬àB┬¢C┬ÇD.EXE\r\n");
    EXPECT_EQ(r.output, onHost.output);
}

// ---- the runner's own lines, its run again under a memory limit, its waits ----

// The words that run `program` in `folder` through /bin/sh with the shell's
// redirections `shell` after it (the words in "$0" "$@", never in the text).
std::vector<std::string> InShell(const std::string& shell, std::vector<std::string> program,
                                 const std::vector<std::string>& words) {
    std::vector<std::string> all = {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + shell};
    all.insert(all.end(), program.begin(), program.end());
    all.insert(all.end(), words.begin(), words.end());
    return all;
}

// A copy of the runner alone, without the lorefix.js it needs beside it.
std::string RunnerAlone(const Folder& tools) {
    CopyForAnyone(Runner, tools / "run_node.js");
    return (tools / "run_node.js").string();
}

// A line of the runner's own (its 254) is said where the program would say
// its refusal, and nowhere else: standard error the target gets nothing;
// elsewhere it is one line. A wasm that does not open and a runner without
// its lorefix.js are its own failures.
TEST(WebRunner, ItsOwnLinesNeverReachTheTarget) {
    SKIP_WITHOUT_NODE();
    Folder tools;
    const std::string alone = RunnerAlone(tools);
    const struct {
        std::vector<std::string> program;
        const char* what;
    } rows[] = {{{Node, Runner, "NOSUCH.WASM"}, "a wasm that does not open"},
                {{Node, alone, Wasm}, "no lorefix.js beside the runner"}};
    for (const auto& row : rows)
        for (const bool intoTarget : {false, true}) {
            Folder f;
            WriteFile(f / "PROG.EXE", cases::FixtureBytes(cases::Good));
            RunOptions o;
            o.cwd = f.path();
            const RunResult r =
                RunProgram(InShell(intoTarget ? "2>>PROG.EXE" : "", row.program, faults::Patch), o);
            EXPECT_EQ(r.exitCode, 254) << row.what;
            EXPECT_EQ(r.output, "") << row.what;
            EXPECT_TRUE(ReadFile(f / "PROG.EXE") == cases::FixtureBytes(cases::Good))
                << row.what << (intoTarget ? ", standard error the target" : "");
            if (!intoTarget) {
                EXPECT_EQ(r.errors.rfind("run_node.js: ", 0), 0u) << row.what << ": " << r.errors;
                EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << row.what << ": " << r.errors;
            }
        }
}

// The runner's own line shows a name as the program shows a name on that
// output: on a UTF-8 terminal its controls, C1 ones too, are pictures.
TEST(WebRunner, ItsOwnLineShowsANameAsTheProgramDoes) {
    SKIP_WITHOUT_NODE();
    const std::string name =
        "\x1b]0;T\x07\x1b[2J\xc2\x9b"
        "1m.wasm";
    RunOptions o;
    o.output = Output::Terminal;
    const RunResult onHost = RunProgram({Program, name}, o);
    const std::string said = "File not found: ";
    const size_t at = onHost.output.find(said);
    ASSERT_NE(at, std::string::npos) << onHost.output;
    const std::string shown = onHost.output.substr(at + said.size(), onHost.output.size() - at - said.size() - 2);
    const RunResult r = RunProgram(InShell("2>&1", {Node, Runner, name}, faults::Patch), o);
    EXPECT_EQ(r.exitCode, 254);
    EXPECT_EQ(r.output, "run_node.js: cannot read " + shown + ": ENOENT\n");
}

// Without /proc (a mount namespace of its own with an empty /proc, as in
// many containers), what needed it cannot be told: a name too long to look
// up whole, with the output sent into it, is refused as on the host; a name
// that is not UTF-8 cannot be had as typed, and with standard error the file
// it names, no line is said there.
TEST(WebRunner, WithoutProcWhatCannotBeToldIsRefused) {
    SKIP_WITHOUT_NODE();
    if (geteuid() != 0) GTEST_SKIP() << "a mount namespace of its own, without /proc, needs root";
    if (RunProgram({"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/true"}).exitCode != 0)
        GTEST_SKIP() << "no mount namespace can be made here";
    std::string dots;
    for (int i = 0; i < 2100; ++i) dots += "./";
    const struct {
        std::string name, shell;
        bool host;  // the host refuses too (it needs no /proc to know)
    } rows[] = {{dots + "PROG.EXE", ">>PROG.EXE", true}, {"\xFF.EXE", "2>>\"$NAME\"", false}};
    for (const auto& row : rows)
        for (const bool web : {false, true}) {
            if (!web && !row.host) continue;
            Folder f;
            WriteFile(f / "PROG.EXE", cases::FixtureBytes(cases::Good));
            WriteFile(f / "\xFF.EXE", cases::FixtureBytes(cases::Good));
            RunOptions o;
            o.cwd = f.path();
            o.environment.push_back("NAME=" + row.name);
            std::vector<std::string> words = {"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
                                              "mount -t tmpfs none /proc && exec \"$0\" \"$@\" " + row.shell};
            if (web) words.insert(words.end(), {Node, Runner, Wasm});
            else words.push_back(Program);
            words.insert(words.end(), {row.name, "123", "125"});
            const RunResult r = RunProgram(words, o);
            const std::string what = (web ? "the runner: " : "the host: ") + row.shell;
            EXPECT_EQ(r.exitCode, 1) << what << ": " << r.errors;
            EXPECT_TRUE(ReadFile(f / "PROG.EXE") == cases::FixtureBytes(cases::Good)) << what;
            EXPECT_TRUE(ReadFile(f / "\xFF.EXE") == cases::FixtureBytes(cases::Good)) << what;
        }
}

// A limit on memory that refuses Node's reservation for the program's
// memory, so that the runner runs itself again (see the test above).
const std::vector<std::string> MemoryLimit = {"/usr/bin/prlimit", "--as=4000000000"};

// The runner run again is the same program: every handle the caller gave,
// the words exactly as typed however long, and no variable of the caller's
// can hand it other words. Each as the host does it.
TEST(WebRunner, UnderAMemoryLimitTheRunIsTheSame) {
    SKIP_WITHOUT_NODE();
    const std::string hexOfFE = "fe2e455845";  // \xFE.EXE
    const struct {
        std::vector<std::string> words;
        std::string shell, environment;
    } rows[] = {
        {{"/dev/fd/3", "123", "125"}, "3<>PROG.EXE >OUT.TXT", ""},
        {{"/dev/fd/3", "123", "125"}, "3<>PROG.EXE >>PROG.EXE", ""},
        {{"PROG.EXE", "123", "125", std::string(70000, 'A')}, ">OUT.TXT", ""},
        {{"\xFF.EXE", "123", "125"}, ">OUT.TXT", "LOREFIX_RUN_NODE_WORDS=" + hexOfFE},
    };
    for (const auto& row : rows) {
        Folder web, host;
        for (const Folder* f : {&web, &host})
            for (const std::string name : {"PROG.EXE", "\xFF.EXE", "\xFE.EXE"})
                WriteFile(*f / name, cases::FixtureBytes(cases::Good));
        RunOptions o;
        if (!row.environment.empty()) o.environment.push_back(row.environment);
        std::vector<std::string> program = MemoryLimit;
        program.insert(program.end(), {Node, Runner, Wasm});
        o.cwd = web.path();
        const RunResult r = RunProgram(InShell(row.shell, program, row.words), o);
        o.cwd = host.path();
        const RunResult onHost = RunProgram(InShell(row.shell, {Program}, row.words), o);
        const std::string what = row.words[0] + " " + row.shell + " " + row.environment;
        EXPECT_EQ(r.exitCode, onHost.exitCode) << what << ": " << r.errors;
        EXPECT_EQ(r.errors, onHost.errors) << what;
        EXPECT_EQ(web.Names(), host.Names()) << what;
        for (const std::string& name : host.Names())
            EXPECT_TRUE(ReadFile(web / name) == ReadFile(host / name)) << what << ": " << name << " differs";
    }
}

// The process that `parent` started, once there is one; -1 if none came.
pid_t ChildOf(pid_t parent) {
    pid_t child = -1;
    Await([&] {
        std::istringstream children(ReadFile("/proc/" + std::to_string(parent) + "/task/" +
                                             std::to_string(parent) + "/children"));
        return static_cast<bool>(children >> child);
    });
    return child;
}

// How a process ended: its exit code, or 1000 + the signal that killed it;
// -1 when it had not ended within `seconds` (it is then killed).
int EndOf(pid_t pid, int seconds) {
    int status = 0;
    for (int i = 0; i < seconds * 100; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        usleep(10 * 1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// Under a memory limit, a signal to the runner while its run again waits on
// a full pipe: the run again gets it, and the runner ends as it has (and as
// the host ends on it), never before it; a run again that is killed ends the
// runner on the same signal; a runner that is killed takes its run again
// with it. The target is never changed, even once the pipe is read, with
// standard error into it too: SIGUSR1 kills both, and Node's inspector, which
// it would start, never says a word.
TEST(WebFaults, UnderAMemoryLimitSignalsEndTheRunAsOnTheHost) {
    SKIP_WITHOUT_NODE();
    const struct {
        int signal;
        bool toTheRunAgain;
        int end;  // as EndOf gives it
    } rows[] = {{SIGTERM, false, 1000 + SIGTERM}, {SIGHUP, false, 1000 + SIGHUP}, {SIGINT, false, 255},
                {SIGKILL, false, 1000 + SIGKILL}, {SIGKILL, true, 1000 + SIGKILL}, {SIGINT, true, 255},
                {SIGUSR1, false, 1000 + SIGUSR1}, {SIGUSR1, true, 1000 + SIGUSR1}};
    for (const auto& row : rows)
        for (const bool web : {false, true}) {
            if (!web && row.toTheRunAgain) continue;
            Folder f;
            WriteFile(f / "PROG.EXE", cases::FixtureBytes(cases::Good));
            std::vector<std::string> words = MemoryLimit;
            if (web) words.insert(words.end(), {Node, Runner, Wasm});
            else words.push_back(Program);
            words.insert(words.end(), faults::Patch.begin(), faults::Patch.end());
            PipedRun run = StartIntoPipe(words, f.path(), 4096, false, f / "PROG.EXE");
            pid_t target = run.pid;
            if (web) {
                const pid_t again = ChildOf(run.pid);
                EXPECT_TRUE(Await([&] { return HandlesOnThePipe(again, run.out) >= 2; }))
                    << "the run again did not start";
                if (row.toTheRunAgain) target = again;
            } else {
                EXPECT_TRUE(Await([&] { return CatchesInterrupt(run.pid); }));
            }
            kill(target, row.signal);
            const std::string what = std::string(web ? "the runner, " : "the host, ") + strsignal(row.signal) +
                                     (row.toTheRunAgain ? " to the run again" : "");
            EXPECT_EQ(EndOf(run.pid, 30), row.end) << what;
            // To its end: every writer has let go of it.
            EXPECT_EQ(ReadToEnd(run.out).find("Debugger"), std::string::npos) << what;
            EXPECT_TRUE(ReadFile(f / "PROG.EXE") == cases::FixtureBytes(cases::Good)) << what;
        }
}

// Under a memory limit, a Ctrl-C as the runner opens its wasm, before its
// first start fails: it is not forgotten, and the run ends with 255,
// nothing written.
TEST(WebFaults, UnderAMemoryLimitAnInterruptBeforeTheRunAgainIsKept) {
    SKIP_WITHOUT_NODE();
    if (Strace.empty()) GTEST_SKIP() << "strace is not installed: apt-get install strace";
    Folder f;
    WriteFile(f / "PROG.EXE", cases::FixtureBytes(cases::Good));
    RunOptions o;
    o.cwd = f.path();
    o.prefix = MemoryLimit;
    // The runner's main thread alone is traced, so that the run again
    // gets no signal of its own.
    o.prefix.insert(o.prefix.end(), {Strace, "-qq", "-o", "/dev/null", "-P", Wasm, "-e", "trace=openat",
                                     "-e", "inject=openat:signal=SIGINT:when=1"});
    const RunResult r = RunWeb(faults::Patch, o);
    EXPECT_EQ(r.exitCode, 255) << r.errors;
    EXPECT_EQ(r.output, "");
    EXPECT_TRUE(ReadFile(f / "PROG.EXE") == cases::FixtureBytes(cases::Good));
}


// A Ctrl-C while the runner waits for a file of its own to arrive: its wasm
// from a FIFO that no writer has opened or from a pipe whose writer writes
// nothing, its lorefix.js from such a FIFO: 255 at once.
TEST(WebFaults, InterruptWhileTheRunnerWaitsForItsOwnFilesEndsWith255) {
    SKIP_WITHOUT_NODE();
    enum Waits { WasmFromFifo, WasmFromPipe, ScriptFromFifo };
    for (const Waits waits : {WasmFromFifo, WasmFromPipe, ScriptFromFifo}) {
        Folder f, tools;
        WriteFile(f / "PROG.EXE", cases::FixtureBytes(cases::Good));
        const fs::path fifo = waits == ScriptFromFifo ? tools / "lorefix.js" : f / "WASM";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const std::string runner = waits == ScriptFromFifo ? RunnerAlone(tools) : Runner;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // What the test holds to see the runner wait on: the FIFO (opened
        // without waiting, never written), or the pipe's read end.
        const int watched = waits == WasmFromPipe ? fds[0] : open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        std::vector<std::string> words = {Node, runner,
                                          waits == WasmFromFifo   ? fifo.string()
                                          : waits == WasmFromPipe ? "/dev/fd/3"
                                                                  : Wasm};
        words.insert(words.end(), faults::Patch.begin(), faults::Patch.end());
        const pid_t pid = fork();
        if (pid == 0) {
            signal(SIGINT, SIG_DFL);
            dup2(fds[0], 3);
            const int out = open("/dev/null", O_WRONLY);
            dup2(out, 1);
            for (int fd = 4; fd < 64; ++fd) close(fd);
            std::vector<char*> argv;
            for (std::string& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            DieInChild("execv\n");
        }
        // The runner holds the file once more as it waits (the pipe: its
        // own handle 3 and its own opening of it).
        const int before = waits == WasmFromPipe ? 1 : 0;
        Await([&] { return Runs(pid, Node) && HandlesOn(pid, watched) > before; });
        kill(pid, SIGINT);
        EXPECT_EQ(EndOf(pid, 10), 255) << waits;
        close(fds[0]);
        close(fds[1]);
        if (waits != WasmFromPipe) close(watched);
        EXPECT_TRUE(ReadFile(f / "PROG.EXE") == cases::FixtureBytes(cases::Good));
    }
}

// SIGUSR1, with standard error into the target, ends the run as it ends the
// host, killed by it, and never starts Node's inspector (which would say so
// on standard error): as the runner waits for its wasm from a FIFO, and
// once the program waits on a full pipe. Nor do the tools Node can be told
// to run on a signal through NODE_OPTIONS, a report on standard error or a
// heap snapshot in the folder: the signal kills both. The target is never
// changed, the folder keeps its files, and nothing reaches the pipe. (Under
// a memory limit, see the test above.)
TEST(WebFaults, SignalsNodeWouldAnswerEndTheRunAsOnTheHost) {
    SKIP_WITHOUT_NODE();
    const struct {
        int signal;
        std::string nodeOptions;
        bool fromFifo;
    } rows[] = {{SIGUSR1, "", true},
                {SIGUSR1, "", false},
                {SIGUSR2, "--report-on-signal --report-filename=stderr", true},
                {SIGUSR2, "--report-on-signal --report-filename=stderr", false},
                {SIGUSR1, "--heapsnapshot-signal=SIGUSR1", true}};
    for (const auto& row : rows)
        for (const bool web : {false, true}) {
            if (row.fromFifo && !web) continue;
            Folder f;
            WriteFile(f / "PROG.EXE", cases::FixtureBytes(cases::Good));
            ASSERT_EQ(mkfifo((f / "WASM").c_str(), 0600), 0);
            std::vector<std::string> words = {"/usr/bin/env", "NODE_OPTIONS=" + row.nodeOptions, Program};
            if (web) {
                words.pop_back();
                words.insert(words.end(), {Node, Runner, row.fromFifo ? (f / "WASM").string() : Wasm});
            }
            words.insert(words.end(), faults::Patch.begin(), faults::Patch.end());
            PipedRun run = StartIntoPipe(words, f.path(), row.fromFifo ? 0 : 4096, false, f / "PROG.EXE");
            // What the test holds to see the runner wait on the FIFO:
            // opened without waiting, never written.
            const int fifo = open((f / "WASM").c_str(), O_RDONLY | O_NONBLOCK);
            EXPECT_TRUE(Await([&] {
                return row.fromFifo ? Runs(run.pid, Node) && HandlesOn(run.pid, fifo) > 0
                       : web        ? HandlesOnThePipe(run.pid, run.out) >= 2
                                    : CatchesInterrupt(run.pid);
            })) << "did not start";
            kill(run.pid, row.signal);
            const std::string what = std::string(web ? "the runner, " : "the host, ") + strsignal(row.signal) +
                                     " " + row.nodeOptions + (row.fromFifo ? ", from a FIFO" : "");
            EXPECT_EQ(EndOf(run.pid, 30), 1000 + row.signal) << what;
            close(fifo);
            const std::string output = ReadToEnd(run.out);
            EXPECT_EQ(output.find("Debugger"), std::string::npos) << what;
            if (row.fromFifo) {
                EXPECT_EQ(output, "") << what;
            }
            EXPECT_TRUE(ReadFile(f / "PROG.EXE") == cases::FixtureBytes(cases::Good)) << what;
            EXPECT_EQ(f.Names(), (std::vector<std::string>{"PROG.EXE", "WASM"})) << what;
        }
}

// A standard output open only for reading, a FIFO's or a terminal's, is
// never written: the first write fails, and the run ends with 6 and nothing
// written, as on the host.
TEST(WebFaults, AnOutputOpenOnlyForReadingIsNeverWritten) {
    SKIP_WITHOUT_NODE();
    Folder f;
    ASSERT_EQ(mkfifo((f / "FIFO").c_str(), 0600), 0);
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    for (const std::string& path : {(f / "FIFO").string(), std::string(ptsname(master))}) {
        RunOptions o;
        o.output = Output::Path;
        o.outputPath = path;
        o.outputFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;
        ExpectTheHostsOutcome(o, {}, {}, path.c_str());
        RunOptions again = o;
        again.cwd = f.path();
        WriteFile(f / "PROG.EXE", cases::FixtureBytes(cases::Good));
        EXPECT_EQ(RunWeb(faults::Patch, again).exitCode, 6) << path;
    }
    int pending = 0;
    ioctl(master, FIONREAD, &pending);
    EXPECT_EQ(pending, 0) << "text reached the terminal";
    close(master);
}

// A run on a terminal (raw, as a program sees a pty) that nobody reads, with
// `room` bytes free where that is not 0, and held (Ctrl-S) if `held`: the
// process and the terminal's two ends.
struct TerminalRun {
    pid_t pid = -1;
    int master = -1, slave = -1;
};

TerminalRun StartOnTerminal(const std::vector<std::string>& words, const fs::path& cwd, size_t room,
                            bool held) {
    TerminalRun run;
    run.master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(run.master);
    unlockpt(run.master);
    run.slave = open(ptsname(run.master), O_RDWR | O_NOCTTY);
    termios mode;
    tcgetattr(run.slave, &mode);
    cfmakeraw(&mode);
    tcsetattr(run.slave, TCSANOW, &mode);
    // Filled to the brim, then `room` bytes read, so that much is free.
    if (room != 0) {
        const std::string filler(256, 'x');
        fcntl(run.slave, F_SETFL, O_RDWR | O_NONBLOCK);
        while (write(run.slave, filler.data(), filler.size()) > 0) {
        }
        fcntl(run.slave, F_SETFL, O_RDWR);
        char taken[256];
        for (size_t got = 0; got < room;) {
            const ssize_t n = read(run.master, taken, std::min(sizeof taken, room - got));
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
    }
    if (held) tcflow(run.slave, TCOOFF);  // as Ctrl-S holds it
    run.pid = fork();
    if (run.pid == 0) {
        signal(SIGINT, SIG_DFL);
        if (chdir(cwd.c_str()) != 0) DieInChild("chdir\n");
        dup2(run.slave, 1);
        // The terminal as standard output alone: a test that counts the
        // child's handles on it sees the runner's own once it has one.
        if (run.slave != 1) close(run.slave);
        std::vector<char*> argv;
        for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp = {const_cast<char*>("LC_ALL=C.UTF-8"), nullptr};
        execve(argv[0], argv.data(), envp.data());
        DieInChild("execve\n");
    }
    return run;
}

// What the terminal shows, to the end, once every writer has let go.
std::string ReadTerminal(TerminalRun& run) {
    close(run.slave);
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = read(run.master, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
    close(run.master);
    return got;
}

// A terminal that is held (Ctrl-S): a Ctrl-C ends the console write that
// waits on it, and the run with 255, as on the host.
TEST(WebFaults, InterruptWhileATerminalIsHeldEndsWith255) {
    SKIP_WITHOUT_NODE();
    for (const bool web : {false, true}) {
        Folder f;
        WriteFile(f / "PROG.EXE", cases::FixtureBytes(cases::Good));
        std::vector<std::string> words = {Program};
        if (web) words = {Node, Runner, Wasm};
        words.insert(words.end(), faults::Patch.begin(), faults::Patch.end());
        TerminalRun run = StartOnTerminal(words, f.path(), 0, true);
        EXPECT_TRUE(Await([&] { return web ? Runs(run.pid, Node) && HandlesOn(run.pid, run.slave) >= 2
                                           : CatchesInterrupt(run.pid); }));
        usleep(200 * 1000);  // into its first write
        kill(run.pid, SIGINT);
        EXPECT_EQ(EndOf(run.pid, 10), 255) << (web ? "the runner" : "the host");
        tcflow(run.slave, TCOON);
        ReadTerminal(run);
        EXPECT_TRUE(ReadFile(f / "PROG.EXE") == cases::FixtureBytes(cases::Good));
    }
}

// A write as strace shows it with -xx: the handle, the bytes given, and what
// it returned ("54", "10 (INJECTED)", "-1 EAGAIN (...)").
struct TracedWrite {
    long fd;
    std::string bytes;
    std::string result;
};

std::string Unescaped(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 4 <= hex.size() && hex.compare(i, 2, "\\x") == 0; i += 4)
        bytes += static_cast<char>(std::stoi(hex.substr(i + 2, 2), nullptr, 16));
    return bytes;
}

// Every write in a log of `strace -f -xx -e trace=write`, in order, a call
// that another thread's line split in two joined again.
std::vector<TracedWrite> TracedWrites(const std::string& log) {
    std::vector<TracedWrite> writes;
    std::map<long, size_t> unfinished;  // by thread
    std::istringstream lines(ReadFile(log));
    for (std::string line; std::getline(lines, line);) {
        const long thread = std::strtol(line.c_str(), nullptr, 10);
        const size_t call = line.find("write(");
        const size_t resumed = line.find("<... write resumed>");
        size_t result = std::string::npos;
        if (call != std::string::npos && resumed == std::string::npos) {
            const size_t open = line.find('"', call), close = line.find('"', open + 1);
            writes.push_back({std::strtol(line.c_str() + call + 6, nullptr, 10),
                              Unescaped(line.substr(open + 1, close - open - 1)), ""});
            result = line.find(" = ", close);
            if (result == std::string::npos)
                unfinished[thread] = writes.size() - 1;
            else
                writes.back().result = line.substr(result + 3);
        } else if (resumed != std::string::npos && unfinished.count(thread) != 0) {
            result = line.find(" = ", resumed);
            if (result != std::string::npos)
                writes[unfinished[thread]].result = line.substr(result + 3);
            unfinished.erase(thread);
        }
    }
    return writes;
}

// A terminal that takes part of a console write, and then nothing while it
// is held (Ctrl-S): the rest goes in the next write that it takes, and
// nothing is lost: the runner's text and exit code as the host's on a
// terminal that takes everything. strace answers the runner's first write
// there (128 bytes of the banner) with 100, as a terminal with less room
// takes part of a write. Node itself writes the rest at once, so the
// terminal is held: that write fails, and the rest is the runner's to
// write; the terminal is let go once it has failed. And a terminal with
// little room left makes the runner wait, then write on, once it is read.
TEST(WebRunner, ATerminalThatTakesPartOfAWriteLosesNothing) {
    SKIP_WITHOUT_NODE();
    if (Strace.empty()) GTEST_SKIP() << "strace is not installed: apt-get install strace";
    const std::string name(4000, '\x01');  // 12,000 bytes of pictures
    std::string shown[2], cutShort;
    for (const bool web : {false, true}) {
        Folder f;
        const std::string log = (f / "trace").string();
        // strace's own standard output names the terminal.
        std::vector<std::string> words = {Program};
        if (web)
            words = {Strace, "-f", "-qq", "-xx", "-s", "65535", "-o", log, "-P", "/proc/self/fd/1",
                     "-e", "trace=write", "-e", "inject=write:retval=100:when=1", Node, Runner, Wasm};
        words.push_back(name);
        TerminalRun run = StartOnTerminal(words, ".", 2000, web);
        // The short write, then the retry that the held terminal refuses.
        const auto refused = [&] {
            const std::vector<TracedWrite> writes = TracedWrites(log);
            return writes.size() >= 2 && writes[1].result.find("EAGAIN") != std::string::npos;
        };
        if (web) {
            EXPECT_TRUE(Await(refused)) << ReadFile(log);
            tcflow(run.slave, TCOON);
        }
        sleep(1);
        shown[web] = ReadTerminal(run);
        shown[web].erase(0, shown[web].find_first_not_of('x'));
        EXPECT_EQ(EndOf(run.pid, 30), 1) << (web ? "the runner" : "the host");
        if (!web) continue;
        const std::vector<TracedWrite> writes = TracedWrites(log);
        size_t count = 0;
        for (const TracedWrite& w : writes)
            count += w.result.find("(INJECTED)") != std::string::npos;
        ASSERT_EQ(count, 1u) << ReadFile(log);
        ASSERT_EQ(writes[0].result, "100 (INJECTED)");
        ASSERT_EQ(writes[0].bytes.size(), 128u);
        cutShort = writes[0].bytes;
        size_t next = 1;
        while (next < writes.size() && (writes[next].fd != writes[0].fd || writes[next].result[0] == '-')) ++next;
        ASSERT_LT(next, writes.size()) << "nothing written after the write cut short";
        EXPECT_EQ(writes[next].bytes, cutShort.substr(100)) << "the rest is not written";
    }
    EXPECT_GT(shown[0].size(), 12000u);
    // strace's answer skips the write itself: the 100 bytes it said were
    // taken are the only ones missing.
    ASSERT_EQ(shown[0].compare(0, 100, cutShort.substr(0, 100)), 0) << "another text than the host's";
    EXPECT_EQ(shown[1], shown[0].substr(100));
}

// A long name's walk holds one folder at a time: with more parts than the
// process may hold handles, the name is looked up all the same, and the
// output, another file, gets the text (the name is too long to open); as on
// the host.
TEST(WebRunner, ALongNameWithMorePartsThanHandlesIsLookedUp) {
    SKIP_WITHOUT_NODE();
    std::string dots;
    for (int i = 0; i < 2100; ++i) dots += "./";
    for (const bool web : {false, true}) {
        Folder f;
        WriteFile(f / "PROG.EXE", cases::FixtureBytes(cases::Good));
        RunOptions o;
        o.cwd = f.path();
        std::vector<std::string> program = {"/usr/bin/prlimit", "--nofile=256"};
        if (web) program.insert(program.end(), {Node, Runner, Wasm});
        else program.push_back(Program);
        const std::string name = dots + "PROG.EXE";
        const RunResult r = RunProgram(InShell(">OUT.TXT", program, {name, "123", "125"}), o);
        EXPECT_EQ(r.exitCode, 1) << (web ? "the runner: " : "the host: ") << r.errors;
        EXPECT_EQ(r.errors, "") << (web ? "the runner" : "the host");
        EXPECT_EQ(ReadFile(f / "OUT.TXT"), cases::Banner() + cases::NotFound(name.substr(0, 4095)));
    }
}

// The walk needs only the right to search each folder, not to read it: a
// folder on the way that its user may search but not read (mode 311: for
// its owner, or as 711 is for anyone else) is passed, and the output gets
// the text, as on the host.
TEST(WebRunner, ALongNameThroughAFolderThatMayOnlyBeSearched) {
    SKIP_WITHOUT_NODE();
    std::string dots;
    for (int i = 0; i < 2100; ++i) dots += "./";
    Folder tools;
    for (const std::string name : {"run_node.js", "lorefix.js", "lorefix.wasm"})
        CopyForAnyone(fs::path(Runner).parent_path() / name, tools / name);
    CopyForAnyone(Program, tools / "lorefix");
    for (const bool web : {false, true}) {
        Folder f;
        chmod(f.path().c_str(), 0777);
        fs::create_directory(f / "d");
        WriteFile(f / "d" / "PROG.EXE", cases::FixtureBytes(cases::Good));
        chmod((f / "d" / "PROG.EXE").c_str(), 0666);
        chmod((f / "d").c_str(), 0311);
        RunOptions o;
        o.cwd = f.path();
        std::vector<std::string> program = {(tools / "lorefix").string()};
        if (web) program = {Node, (tools / "run_node.js").string(), (tools / "lorefix.wasm").string()};
        const std::vector<std::string> nobody = AsNobody();
        if (geteuid() == 0) program.insert(program.begin(), nobody.begin(), nobody.end());
        const std::string name = "d/" + dots + "PROG.EXE";
        const RunResult r = RunProgram(InShell(">OUT.TXT", program, {name, "123", "125"}), o);
        EXPECT_EQ(r.exitCode, 1) << (web ? "the runner: " : "the host: ") << r.errors;
        EXPECT_EQ(r.errors, "") << (web ? "the runner" : "the host");
        EXPECT_EQ(ReadFile(f / "OUT.TXT"), cases::Banner() + cases::NotFound(name.substr(0, 4095)));
        chmod((f / "d").c_str(), 0755);
    }
}

// A Ctrl-C that comes while a console write to a terminal is made (strace
// holds each write there half a second as it returns, and the signal
// comes once the banner's first line is shown) is delivered in that
// console write: the statement under way is the last, and the run ends
// with 255; the runner as the host.
TEST(WebFaults, AnInterruptDuringAConsoleWriteIsDeliveredThere) {
    SKIP_WITHOUT_NODE();
    if (Strace.empty()) GTEST_SKIP() << "strace is not installed: apt-get install strace";
    std::string shown[2];
    for (const bool web : {false, true}) {
        Folder f;
        WriteFile(f / "PROG.EXE", cases::FixtureBytes(cases::Good));
        // strace's own standard output names the terminal: a name taken
        // before the run could be another test's terminal by then.
        std::vector<std::string> words = {Strace, "-f", "-qq", "-o", "/dev/null", "-P", "/proc/self/fd/1",
                                          "-e", "trace=write", "-e", "inject=write:delay_exit=500000"};
        if (web) words.insert(words.end(), {Node, Runner, Wasm});
        else words.push_back(Program);
        words.insert(words.end(), faults::Patch.begin(), faults::Patch.end());
        TerminalRun run = StartOnTerminal(words, f.path(), 0, false);
        char byte;
        while (shown[web].find("\r\n") == std::string::npos && read(run.master, &byte, 1) == 1) shown[web] += byte;
        kill(ChildOf(run.pid), SIGINT);
        EXPECT_EQ(EndOf(run.pid, 30), 255) << (web ? "the runner" : "the host");
        shown[web] += ReadTerminal(run);
        EXPECT_TRUE(ReadFile(f / "PROG.EXE") == cases::FixtureBytes(cases::Good));
    }
    const std::string banner = OnUtf8Screen(cases::Banner());
    EXPECT_EQ(shown[1], shown[0]);
    EXPECT_LT(shown[1].size(), banner.size()) << "the banner went out whole";
}

// The page's own archive holds the page and the Node runner with the
// program it runs, as built.
TEST(WebRelease, ArchiveHoldsThePageAndTheRunner) {
    if (std::string(WEB_ZIP).empty()) GTEST_SKIP() << "no lorefix.html: apt-get install clang lld";
    Folder unpacked;
    RunOptions o;
    o.cwd = unpacked.path();
    ASSERT_EQ(RunProgram({CMAKE_BINARY, "-E", "tar", "xf", WEB_ZIP}, o).exitCode, 0);
    EXPECT_EQ(unpacked.Names(),
              (std::vector<std::string>{"lorefix.html", "lorefix.js", "lorefix.wasm", "run_node.js"}));
    EXPECT_TRUE(ReadFile(unpacked / "lorefix.html") == ReadFile(LOREFIX_HTML));
    EXPECT_TRUE(ReadFile(unpacked / "lorefix.wasm") == ReadFile(LOREFIX_WASM));
    EXPECT_TRUE(ReadFile(unpacked / "run_node.js") == ReadFile(WEB_RUNNER));
    EXPECT_TRUE(ReadFile(unpacked / "lorefix.js") ==
                ReadFile(fs::path(WEB_RUNNER).parent_path() / "lorefix.js"));
}

}  // namespace
