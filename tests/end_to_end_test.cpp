// The host program run whole on fixture files: every case of the shared
// table, then what only the host can show.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "cases.h"
#include "faults.h"
#include "lorefix.h"
#include "redirections.h"
#include "support.h"

namespace {

using namespace support;

const std::string Program = LOREFIX_BINARY;

// The words that the DOS program would find on this command line.
std::vector<std::string> Words(const std::string& commandLine) {
    Arguments a = SplitCommandLine(
        Text{commandLine.data(), static_cast<uint32_t>(commandLine.size())}, false);
    std::vector<std::string> words;
    for (const Text& w : a.Word)
        if (w.length != 0) words.emplace_back(w.bytes, w.length);
    return words;
}

std::vector<std::string> Argv(const cases::Case& c) {
    std::vector<std::string> argv = {Program};
    for (const std::string& word : cases::ShellWords(c.commandLine)) argv.push_back(word);
    return argv;
}

class HostCase : public ::testing::TestWithParam<cases::Case> {};

TEST_P(HostCase, OutputExitCodeAndTarget) {
    const cases::Case& c = GetParam();
    Folder folder;
    const std::string before = cases::FixtureBytes(c.fixture);
    if (c.fixture.present) WriteFile(folder / c.fixtureName, before);

    RunOptions options;
    options.cwd = folder.path();
    if (c.outputToNull) options.output = Output::Null;
    RunResult r = RunProgram(Argv(c), options);

    EXPECT_EQ(r.exitCode, c.exitCode);
    if (!c.outputToNull) {
        EXPECT_EQ(r.output, c.output);
    }
    EXPECT_EQ(r.errors, "");
    if (c.fixture.present) {
        const std::string after = ReadFile(folder / c.fixtureName);
        const std::string expected =
            c.patched ? cases::PatchedBytes(c.fixture, c.start, c.end) : before;
        EXPECT_EQ(after, expected);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{c.fixtureName});
    } else {
        EXPECT_EQ(folder.Names(), std::vector<std::string>{}) << "a file was created";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostCase, ::testing::ValuesIn(cases::For(cases::Host)),
                         [](const auto& info) { return info.param.name; });

// The split used for the host matches the word rule of the DOS command line.
TEST(HostArguments, ShellWordsAgreeWithTheWordRule) {
    for (const cases::Case& c : cases::All()) {
        std::vector<std::string> argv = Argv(c);
        std::vector<std::string> shell(argv.begin() + 1,
                                       argv.begin() + std::min<size_t>(argv.size(), 4));
        EXPECT_EQ(shell, Words(c.commandLine)) << c.name;
    }
}

struct Target {
    Folder folder;
    std::string before = cases::FixtureBytes(cases::Good);
    Target() { WriteFile(folder / "PROG.EXE", before); }
    std::string Now() const { return ReadFile(folder / "PROG.EXE"); }
    RunOptions At() const {
        RunOptions o;
        o.cwd = folder.path();
        return o;
    }
};

const std::string B = cases::Banner();

TEST(HostTarget, NamesThatDoNotOpenAreNotFound) {
    Target t;
    fs::create_directory(t.folder / "DIR.EXE");
    RunResult r = RunProgram({Program, "DIR.EXE", "123", "125"}, t.At());
    EXPECT_EQ(r.output, B + cases::NotFound("DIR.EXE"));
    EXPECT_EQ(r.exitCode, 1);
    r = RunProgram({Program, "NO/SUCH/PROG.EXE", "123", "125"}, t.At());
    EXPECT_EQ(r.output, B + cases::NotFound("NO/SUCH/PROG.EXE"));
    EXPECT_EQ(r.exitCode, 1);
}

// The shell leaves an empty word in place; the DOS command line cannot.
TEST(HostArguments, EmptyStartGivesTheUsageLines) {
    Target t;
    RunResult r = RunProgram({Program, "PROG.EXE", "", "125"}, t.At());
    EXPECT_EQ(r.output, B + cases::CurrentListing(cases::Good) + cases::Usage());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(t.Now(), t.before);
}

// Standard output and standard error sent back into the target, each case
// of the shared table as the shell makes it.
class HostRedirection : public ::testing::TestWithParam<redirections::Case> {};

TEST_P(HostRedirection, NothingButThePatchReachesTheTarget) {
    redirections::RunAndExpectNothingButThePatch(GetParam(), {Program});
}

INSTANTIATE_TEST_SUITE_P(Table, HostRedirection, ::testing::ValuesIn(redirections::ForShell()),
                         [](const auto& info) { return info.param.name; });

// Output to another file is not mistaken for the target.
TEST(HostTarget, StandardOutputToAnotherFileIsUsed) {
    Target t;
    WriteFile(t.folder / "OUT.TXT", "");
    RunOptions o = t.At();
    o.output = Output::Path;
    o.outputPath = t.folder / "OUT.TXT";
    RunResult r = RunProgram({Program, "PROG.EXE", "123", "125"}, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile(t.folder / "OUT.TXT"),
              B + cases::CurrentListing(cases::Good) + cases::PatchTail('{', '}'));
}

// A FIFO or a terminal has no length: the size test refuses it in its own
// words, and nothing waits for a writer or for input.
TEST(HostTarget, TargetsThatCannotBeSoughtAreRefusedBySize) {
    Target t;
    ASSERT_EQ(mkfifo((t.folder / "FIFO.EXE").c_str(), 0600), 0);
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    const std::string terminal = ptsname(master);
    RunOptions o = t.At();
    o.prefix = {"/usr/bin/timeout", "10"};
    for (const std::string& name : {std::string("FIFO.EXE"), terminal}) {
        RunResult r = RunProgram({Program, name, "123", "125"}, o);
        EXPECT_EQ(r.output, B + cases::WrongSize(name));
        EXPECT_EQ(r.exitCode, 1) << name;
    }
    close(master);
}

// Write access is asked for before anything is to be written. Root may
// write any file, so it tries as an ordinary user, with a copy of the
// program that that user can reach whatever the build folder's permissions.
TEST(HostTarget, ReadOnlyFileIsNotFoundForAnOrdinaryUser) {
    Target t;
    chmod((t.folder / "PROG.EXE").c_str(), 0444);
    CopyForAnyone(Program, t.folder / "lorefix");
    RunOptions o = t.At();
    if (geteuid() == 0) o.prefix = AsNobody();
    RunResult r = RunProgram({(t.folder / "lorefix").string(), "PROG.EXE"}, o);
    EXPECT_EQ(r.output, B + cases::NotFound("PROG.EXE"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(t.Now(), t.before);
}

TEST(HostTarget, SeventyCharacterNameIsUsedWhole) {
    Target t;
    const std::string name(66, 'N');
    const std::string path = name + ".EXE";  // 70 characters
    fs::rename(t.folder / "PROG.EXE", t.folder / path);
    RunResult r = RunProgram({Program, path, "123", "125"}, t.At());
    EXPECT_EQ(r.output, B + cases::CurrentListing(cases::Good) + cases::PatchTail('{', '}'));
    EXPECT_EQ(ReadFile(t.folder / path), cases::PatchedBytes(cases::Good, '{', '}'));
}

// 4096 bytes is one more than a name may have; cut short, it would name
// the target.
TEST(HostTarget, NameOverTheLimitIsNeverOpenedCutShort) {
    Target t;
    const std::string kept = cases::Repeat("./", 2043) + "/PROG.EXE";
    ASSERT_EQ(kept.size(), 4095u);
    int folder = open(t.folder.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(faccessat(folder, kept.c_str(), W_OK, 0), 0) << "the name as kept opens the target";
    close(folder);
    RunResult r = RunProgram({Program, kept + "X", "123", "125"}, t.At());
    EXPECT_EQ(r.output, B + cases::NotFound(kept));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(t.Now(), t.before);
}

// Past 4 GiB the low 32 bits of the size must not pass for the expected size.
TEST(HostTarget, HugeFileIsRefusedBySize) {
    Target t;
    const auto huge = (uint64_t{1} << 32) + cases::GoodSize;
    fs::resize_file(t.folder / "PROG.EXE", huge);
    RunResult r = RunProgram({Program, "PROG.EXE", "123", "125"}, t.At());
    EXPECT_EQ(r.output, B + cases::WrongSize("PROG.EXE"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(fs::file_size(t.folder / "PROG.EXE"), huge);
}

TEST(HostConsole, ClosedStandardOutputNeverReachesTheTarget) {
    Target t;
    RunOptions o = t.At();
    o.output = Output::Closed;
    RunResult r = RunProgram({Program, "PROG.EXE", "123", "125"}, o);
    EXPECT_EQ(r.exitCode, 6);
    EXPECT_EQ(t.Now(), t.before);
    EXPECT_EQ(r.errors, "");
}

TEST(HostConsole, FullDeviceAndBrokenPipeEndWith101) {
    for (Output output : {Output::Full, Output::BrokenPipe}) {
        Target t;
        RunOptions o = t.At();
        o.output = output;
        RunResult r = RunProgram({Program, "PROG.EXE", "123", "125"}, o);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, 101);
        EXPECT_EQ(t.Now(), t.before);
    }
}

// A parent that made standard output non-blocking, and a reader that comes
// late to a pipe nearly full: the program waits for it, as on a blocking
// one, and nothing is lost.
// While it waits it sleeps: from the moment the pipe is full it uses less
// than a fifth of the time that passes on the processor, where a loop that
// tried the write again would use all of it, however busy the machine.
TEST(HostConsole, NonBlockingOutputWaitsForItsReader) {
    Target t;
    PipedRun run = StartIntoPipe({Program, "PROG.EXE", "123", "125"}, t.folder.path(), 3796, true);
    int pending = 0;
    // It waits once the pipe has no room for another 128 bytes.
    for (int i = 0; i < 6000 && !(ioctl(run.out, FIONREAD, &pending) == 0 && pending > 4096 - 128); ++i)
        usleep(10 * 1000);
    EXPECT_GT(pending, 4096 - 128) << "the pipe never filled";
    timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const double usedBefore = CpuSeconds(run.pid);
    sleep(1);
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double passed = static_cast<double>(now.tv_sec - start.tv_sec) +
                          static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
    EXPECT_LT((CpuSeconds(run.pid) - usedBefore) / passed, 0.2) << "the program spins while the output is full";
    EXPECT_EQ(ReadToEnd(run.out), std::string(3796, 'x') + redirections::FullOutput());
    EXPECT_EQ(WaitFor(run.pid, 10), 0);
    EXPECT_TRUE(t.Now() == cases::PatchedBytes(cases::Good, '{', '}'));
}

// The report line of a fatal stop waits on a full non-blocking output as
// the console's text does: a late reader gets it too. (The first read of
// the target fails; the pipe is full once the held-back text is out.)
TEST(HostConsole, TheReportWaitsOnANonBlockingOutputToo) {
    if (std::string(STRACE_BINARY).empty()) GTEST_SKIP() << "strace is not installed: apt-get install strace";
    Target t;
    const std::string held = cases::Banner() + "Current delimeters: ";
    const size_t prefill = 4096 - held.size();
    PipedRun run = StartIntoPipe({STRACE_BINARY, "-qq", "-o", "/dev/null", "-P", "PROG.EXE", "-e",
                                  "trace=read", "-e", "inject=read:error=EIO:when=1", Program,
                                  "PROG.EXE", "123", "125"},
                                 t.folder.path(), prefill, true);
    usleep(500 * 1000);
    EXPECT_EQ(ReadToEnd(run.out), std::string(prefill, 'x') + held + "Runtime error 162 at 0002:0003.\r\n");
    EXPECT_EQ(WaitFor(run.pid, 10), 162);
}

// The state of a process, as /proc/PID/stat gives it to any user: R, S, t
// (stopped by its tracer), ...
char StateOf(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(") ");
    return end == std::string::npos ? '?' : stat[end + 2];
}

// A Ctrl-C while the program does not write, with text held back and the
// output full: that text is given up, and the run ends at once, with no
// wait for a reader that does not read. (Each read of the target is slowed
// by strace, and the signal comes while strace holds the program, once the
// sixteen delimiters are in the file: during the second listing's reads,
// never in the write that would wait.)
TEST(HostConsole, AfterAnInterruptTheWriteOutDoesNotWait) {
    if (std::string(STRACE_BINARY).empty()) GTEST_SKIP() << "strace is not installed: apt-get install strace";
    Target t;
    PipedRun run = StartIntoPipe({STRACE_BINARY, "-qq", "-o", "/dev/null", "-P", "PROG.EXE", "-e",
                                  "trace=read", "-e", "inject=read:delay_enter=200000", Program,
                                  "PROG.EXE", "123", "125"},
                                 t.folder.path(), 4096 - 256, false);
    pid_t program = -1;
    bool held = false;
    for (int i = 0; i < 6000 && !held; ++i) {
        std::istringstream children(ReadFile("/proc/" + std::to_string(run.pid) + "/task/" +
                                             std::to_string(run.pid) + "/children"));
        children >> program;
        held = program > 0 && t.Now() == faults::PartlyPatched(16, false) && StateOf(program) == 't';
        if (!held) usleep(10 * 1000);
    }
    ASSERT_TRUE(held) << "the program was never seen held after its sixteen writes";
    kill(program, SIGINT);
    EXPECT_EQ(WaitFor(run.pid, 30), 255);
    EXPECT_EQ(ReadToEnd(run.out).size(), 4096u);
    EXPECT_TRUE(t.Now() == faults::PartlyPatched(16, false));
}

// A Ctrl-C while a console write waits on a reader that does not read ends
// the run at once with 255; the text that could not be written is lost.
TEST(HostConsole, InterruptEndsAWriteThatWaitsOnItsReader) {
    Target t;
    PipedRun run = StartIntoPipe({Program, "PROG.EXE", "123", "125"}, t.folder.path(), 4096, false);
    // Only once the program waits in its first write does the interrupt come.
    const std::string waiting = std::to_string(SYS_write) + " 0x1 ";
    const std::string syscall = "/proc/" + std::to_string(run.pid) + "/syscall";
    for (int i = 0; i < 1000 && ReadFile(syscall).rfind(waiting, 0) != 0; ++i) usleep(10 * 1000);
    ASSERT_EQ(ReadFile(syscall).rfind(waiting, 0), 0u) << ReadFile(syscall);
    kill(run.pid, SIGINT);
    EXPECT_EQ(WaitFor(run.pid, 5), 255);
    EXPECT_EQ(ReadToEnd(run.out), std::string(4096, 'x'));
    EXPECT_TRUE(t.Now() == t.before);
}

std::string Utf8Banner() {
    std::string bar;
    for (int i = 0; i < 50; ++i) bar += "─";
    return "┌" + bar + "┐\r\n" + "│ Pagelore Patch Program Version 1.2 - 03 Mar 1989 │\r\n" +
           "│    Link field delimiters and video mode check    │\r\n" + "└" + bar + "┘\r\n\r\n";
}

// On a UTF-8 terminal the console looks as a DOS screen does, and no byte of
// the target reaches the terminal as a control code.
TEST(HostConsole, Utf8TerminalShowsCodePage437) {
    Target t;
    WriteFile(t.folder / "PROG.EXE", cases::FixtureBytes({true, cases::GoodSize, 27, 0}));
    RunOptions o = t.At();
    o.output = Output::Terminal;
    RunResult r = RunProgram({Program, "PROG.EXE", "7", "200"}, o);
    EXPECT_EQ(r.output, Utf8Banner() + "Current delimeters: ←←←←←←←←        \r\n" +
                            "    New delimeters: ••••••••╚╚╚╚╚╚╚╚\r\n\r\n" +
                            "Patching video mode check so Pagelore works with\r\n" +
                            "text video modes 0, 1 and 2 as well as 3 and 7.\r\n");
    EXPECT_EQ(r.exitCode, 0);
}

// A name is the user's own text: it is shown as given, not as code page 437,
// but for its control codes, which would act on the terminal.
TEST(HostConsole, Utf8TerminalShowsNamesAsGiven) {
    Target t;
    RunOptions o = t.At();
    o.output = Output::Terminal;
    RunResult r = RunProgram({Program, "CAFÉ.EXE"}, o);
    EXPECT_EQ(r.output, Utf8Banner() + "File not found: CAFÉ.EXE\r\n");
    r = RunProgram({Program, "\x1b[2J\x01x\x7f.exe"}, o);
    EXPECT_EQ(r.output, Utf8Banner() + "File not found: ←[2J☺x⌂.exe\r\n");
    // The C1 controls in UTF-8, the first (C2 80), CSI (C2 9B) and the last
    // (C2 9F, which begins a string some terminals swallow output into), and
    // bytes 80 to 9F that no character began, each shown as the pictures of
    // its bytes, never as a broken sequence that a terminal would drop; a
    // character whose bytes include 9B or begin with C2 stays itself, and a
    // C2 that begins no character is its picture.
    const struct {
        std::string name, shown;
    } names[] = {
        {"\xc2\x80"
         "a.exe",
         "┬Ça.exe"},
        {"\xc2\x9f"
         "b.exe",
         "┬ƒb.exe"},
        {"\xc2\x9b"
         "31m\x9b‛.exe",
         "┬¢31m¢‛.exe"},
        {"A\xc2\x85"
         "B\xc2\x9b"
         "C\xc2\x80"
         "D.EXE",
         "A┬àB┬¢C┬ÇD.EXE"},
        {"©\xc2\xc2\x85.EXE\xc2", "©┬┬à.EXE┬"},
    };
    for (const auto& n : names) {
        r = RunProgram({Program, n.name}, o);
        EXPECT_EQ(r.output, Utf8Banner() + "File not found: " + n.shown + "\r\n") << n.shown;
    }
    // Elsewhere the bytes go out as they are.
    o.output = Output::File;
    r = RunProgram({Program, "\x1b[2J\x01x\x7f.exe"}, o);
    EXPECT_EQ(r.output, B + cases::NotFound("\x1b[2J\x01x\x7f.exe"));
}

// The locale decides, LC_ALL before LC_CTYPE before LANG, installed or not.
TEST(HostConsole, OtherTerminalsGetTheBytesUnchanged) {
    Target t;
    RunOptions o = t.At();
    o.output = Output::Terminal;
    const std::string raw = B + cases::CurrentListing(cases::Good) + cases::Usage();
    const struct {
        std::vector<std::string> environment;
        bool pictures;
    } locales[] = {
        {{"LC_ALL=C"}, false},
        {{"LC_ALL=C", "LC_CTYPE=C.UTF-8", "LANG=C.UTF-8"}, false},
        {{"LC_CTYPE=C", "LANG=C.UTF-8"}, false},
        {{"LC_CTYPE=C.UTF-8", "LANG=C"}, true},
        {{"LANG=C.UTF-8"}, true},
        {{}, false},
        // A locale that is not installed still names what the terminal speaks.
        {{"LANG=en_ZZ.UTF-8"}, true},
        {{"LC_ALL=xx_XX.utf8@euro", "LANG=C"}, true},
        {{"LANG=en_ZZ.ISO-8859-1"}, false},
        {{"LC_CTYPE=C", "LANG=en_ZZ.UTF-8"}, false},
        // A codeset that only begins as UTF-8 is another codeset.
        {{"LANG=en_ZZ.UTF"}, false},
        // An empty variable is as good as none.
        {{"LC_ALL=", "LANG=en_ZZ.UTF-8"}, true},
        // Neither installed: LC_ALL still decides before LC_CTYPE.
        {{"LC_ALL=xx_XX.UTF-8", "LC_CTYPE=yy_YY.ISO-8859-1"}, true},
        {{"LC_ALL=xx_XX.ISO-8859-1", "LC_CTYPE=yy_YY.UTF-8"}, false},
    };
    for (const auto& l : locales) {
        o.environment = l.environment;
        RunResult r = RunProgram({Program, "PROG.EXE"}, o);
        const bool pictures = r.output.rfind(Utf8Banner(), 0) == 0;
        EXPECT_EQ(pictures, l.pictures) << ::testing::PrintToString(l.environment);
        if (!l.pictures) {
            EXPECT_EQ(r.output, raw);
        }
    }
}

}  // namespace
