// lorefix.wasm through the Node runner, which runs the same lorefix.js as
// the page: every case of the shared table, each compared with the table and
// with the host program's run, to a file and on a UTF-8 terminal; and the
// runner under the faults the host program meets, against the host's run.
#include <fcntl.h>
#include <gtest/gtest.h>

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
    for (const std::string name : {"FIFO", "/dev/null", "BIG.EXE"}) {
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

// The processor time a running process has used, all its threads together.
double CpuSeconds(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stol(field);  // utime and stime
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A reader that another process left non-blocking, and that reads late, gets
// the whole console text all the same; and while it waits for that reader,
// the runner sleeps: over three seconds of waiting it uses less than one of
// processor time, where a loop that tried the write again would use all.
TEST(WebRunner, SlowReaderOnANonBlockingPipeGetsEverything) {
    SKIP_WITHOUT_NODE();
    const std::string name(4000, 'N');  // the text is more than the pipe holds
    PipedRun run = StartIntoPipe({Node, Runner, Wasm, name}, ".", 0, true);
    sleep(3);
    const double used = CpuSeconds(run.pid);
    EXPECT_LT(used, 1.0) << "the runner spins while the output is full";
    EXPECT_EQ(ReadToEnd(run.out), cases::Banner() + cases::NotFound(name));
    EXPECT_EQ(WaitFor(run.pid, 60), 1);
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

// A console that fails, a reader gone and a standard output that was
// closed: the banner fails before the file is opened, as on the host.
TEST(WebFaults, ConsoleFailuresEndAsOnTheHost) {
    SKIP_WITHOUT_NODE();
    for (Output output : {Output::Full, Output::BrokenPipe, Output::Closed}) {
        RunOptions o;
        o.output = output;
        ExpectTheHostsOutcome(o, {}, {}, output == Output::Full         ? "/dev/full"
                                         : output == Output::BrokenPipe ? "a broken pipe"
                                                                        : "closed");
    }
}

// The first write to the target fails, as on a full disk: the listing,
// the report and 101, each program at its own call of the same kind.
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
    auto inject = [&](const std::string& call, int when, bool threads) {
        std::vector<std::string> p = {Strace, "-qq", "-o", "/dev/null"};
        if (threads) p.push_back("-f");
        for (const std::string& e : {"trace=" + call, "inject=" + call + ":error=ENOSPC:when=" +
                                                          std::to_string(when)})
            p.insert(p.end(), {"-e", e});
        return p;
    };
    // The runner writes its target at a position, the console at none.
    ExpectTheHostsOutcome(RunOptions{}, inject("pwrite64", 1, true), inject("write", first, false),
                          "the first target write");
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
    }
}

// Node hands a script its words as text, so the usage says what cannot come.
TEST(WebRunner, UsageSaysNamesAreUtf8) {
    SKIP_WITHOUT_NODE();
    RunResult r = RunProgram({Node, Runner});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.errors.find("not valid UTF-8 cannot be given"), std::string::npos) << r.errors;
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
    EXPECT_EQ(r.output, OnUtf8Screen(cases::Banner()) + "File not found: ←[2J\xc2¢31m.exe\r\n");
}

// The page's own archive holds the page as built.
TEST(WebRelease, ArchiveHoldsThePage) {
    if (std::string(WEB_ZIP).empty()) GTEST_SKIP() << "no lorefix.html: apt-get install clang lld";
    Folder unpacked;
    RunOptions o;
    o.cwd = unpacked.path();
    ASSERT_EQ(RunProgram({CMAKE_BINARY, "-E", "tar", "xf", WEB_ZIP}, o).exitCode, 0);
    EXPECT_EQ(unpacked.Names(), std::vector<std::string>{"lorefix.html"});
    EXPECT_TRUE(ReadFile(unpacked / "lorefix.html") == ReadFile(LOREFIX_HTML));
}

}  // namespace
