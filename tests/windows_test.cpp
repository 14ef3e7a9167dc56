// lorefix.exe under Wine, headless: the shared case table, each case
// compared with the table and with the host program's run, then what only
// Windows has. One Wine prefix for the whole run, a copy of the test run's
// in a folder of its own, with the Wine server kept up until the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include "cases.h"
#include "dosbox.h"
#include "faults.h"
#include "redirections.h"
#include "support.h"
#include "whole_suite_skip.h"

namespace {

using namespace support;
using faults::B;
using faults::Full;
using faults::Listing;
using faults::Report;

const std::string Exe = LOREFIX_EXE;
const std::string Launcher = IGNORE_INTERRUPT_EXE;
const std::string Wine = WINE_BINARY;
const std::string Wineserver = WINESERVER_BINARY;
const std::string Program = LOREFIX_BINARY;
const std::string Strace = STRACE_BINARY;

const std::string TestRunPrefix = WINE_PREFIX;

// A Wine prefix of a user's own, with its server running. Another user gets
// a copy of the program in the prefix's own folder, since the build folder
// may be out of that user's reach.
class Prefix {
public:
    explicit Prefix(bool asNobody = false) : asNobody_(asNobody), exe_(Exe) {
        if (asNobody_) {
            exe_ = (home_ / "lorefix.exe").string();
            CopyForAnyone(Exe, exe_);
            chown(home_.path().c_str(), Nobody, Nobody);
        }
        CopyTheTestRunsPrefix();
        environment_ = {"WINEPREFIX=" + (home_ / "prefix").string(),
                        "HOME=" + home_.path().string(),
                        "WINEDEBUG=-all",
                        "WINEDLLOVERRIDES=winemenubuilder.exe=d",
                        "LC_ALL=C.UTF-8",
                        "PATH=/usr/bin:/bin"};
        Ready();
    }

    // The server and Wine's background processes up. The run that starts
    // them hands its standard handles on to them: all three on /dev/null,
    // then. Under strace they would be traced too, and strace would wait for
    // them to end, so a traced run makes sure of them first.
    void Ready() const {
        RunOptions o = Options(home_.path());
        o.output = Output::Null;
        RunProgram({Wineserver, "-p"}, o);
        RunProgram({Wine, "cmd", "/c", "exit"}, o);
    }
    ~Prefix() { RunProgram({Wineserver, "-k"}, Options(home_.path())); }

    // The prefix the test run made once (tests/wine_prefix.sh), copied, so
    // that wineboot does not run again for each: its files linked, but for
    // the registry, which the server writes out again (copied where the
    // two folders lie on different file systems). Wine takes only a
    // prefix of the user's own, so another user's copy has its folders,
    // links and registry made that user's (its symbolic links made anew
    // first, since cp -l links them too, and a chown would reach the test
    // run's), and the linked files, which Wine only reads or replaces,
    // readable (the fixture makes them so as root).
    // Without it (the suite run by hand), Wine makes a prefix at the first
    // run, as it does for any user.
    void CopyTheTestRunsPrefix() const {
        if (!fs::exists(fs::path(TestRunPrefix) / "system.reg")) {
            std::fprintf(stderr, "no Wine prefix of the test run at %s: Wine makes one\n",
                         TestRunPrefix.c_str());
            return;
        }
        std::string script =
            "set -e; cp -al \"$1\" \"$2\" 2>/dev/null || { rm -rf \"$2\"; cp -a \"$1\" \"$2\"; }; "
            "rm -f \"$2\"/*.reg; cp \"$1\"/*.reg \"$2\"/";
        if (asNobody_)
            script +=
                "; find \"$2\" -type l -exec sh -c "
                "'for l; do t=$(readlink \"$l\") && rm \"$l\" && ln -s \"$t\" \"$l\"; done' sh {} +; "
                "find \"$2\" ! -type f -exec chown -h 65534:65534 {} +; chown 65534:65534 \"$2\"/*.reg";
        RunOptions o;
        o.cwd = home_.path();
        RunResult r = RunProgram({"/bin/sh", "-c", script, "sh", TestRunPrefix,
                                  (home_ / "prefix").string()}, o);
        if (r.exitCode != 0) {
            std::fprintf(stderr, "the test run's Wine prefix does not copy (%s): Wine makes one\n",
                         r.errors.c_str());
            std::error_code ignored;
            fs::remove_all(home_ / "prefix", ignored);
        }
    }

    RunOptions Options(const fs::path& cwd) const {
        RunOptions o;
        o.cwd = cwd;
        o.environment = environment_;
        if (asNobody_) o.prefix = AsNobody();
        return o;
    }

    // Now and then (about one run in a hundred here) Wine ends at once with no
    // output, the program never started: its client did not get through to
    // the server. Such a run is made once more, after making sure of the
    // server; the program writes at least its banner to a file whenever it
    // runs, so a run of the program itself is never taken for one of these.
    // The command that runs the program with these arguments.
    std::vector<std::string> Command(const std::vector<std::string>& arguments) const {
        std::vector<std::string> words = {Wine, exe_};
        words.insert(words.end(), arguments.begin(), arguments.end());
        return words;
    }

    RunResult Run(const std::vector<std::string>& arguments, RunOptions o) const {
        const std::vector<std::string> words = Command(arguments);
        RunResult r = RunProgram(words, o);
        if (o.output == Output::File && r.output.empty()) {
            std::fprintf(stderr, "Wine did not start the program (exit %d: %s); once more\n",
                         r.exitCode, r.errors.c_str());
            Ready();
            r = RunProgram(words, o);
        }
        return r;
    }

private:
    Folder home_;
    bool asNobody_;
    std::string exe_;
    std::vector<std::string> environment_;
};

const Prefix& TheWine() {
    static const Prefix prefix;
    return prefix;
}

#define SKIP_WITHOUT_WINE()                                                                  \
    if (Exe.empty()) GTEST_SKIP() << "no lorefix.exe: apt-get install g++-mingw-w64-x86-64"; \
    if (Wine.empty()) GTEST_SKIP() << "wine is not installed: apt-get install wine wine64"

class WindowsCase : public ::testing::TestWithParam<cases::Case> {};

TEST_P(WindowsCase, AgreesWithTheTableAndTheHost) {
    SKIP_WITHOUT_WINE();
    const cases::Case& c = GetParam();
    std::vector<std::string> arguments = cases::ShellWords(c.commandLine);
    Folder windows, host;
    for (const Folder* f : {&windows, &host})
        if (c.fixture.present) WriteFile(*f / c.fixtureName, cases::FixtureBytes(c.fixture));
    RunOptions o = TheWine().Options(windows.path());
    if (c.outputToNull) o.output = Output::Null;
    RunResult r = TheWine().Run(arguments, o);

    std::vector<std::string> argv = {Program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    RunOptions h;
    h.cwd = host.path();
    if (c.outputToNull) h.output = Output::Null;
    RunResult onHost = RunProgram(argv, h);

    EXPECT_EQ(r.exitCode, c.exitCode) << r.errors;
    EXPECT_EQ(r.exitCode, onHost.exitCode);
    if (!c.outputToNull) {
        EXPECT_EQ(r.output, c.output);
        EXPECT_EQ(r.output, onHost.output);
    }
    if (c.fixture.present) {
        const std::string expected = c.patched ? cases::PatchedBytes(c.fixture, c.start, c.end)
                                               : cases::FixtureBytes(c.fixture);
        EXPECT_TRUE(ReadFile(windows / c.fixtureName) == expected) << "the target differs";
    }
    EXPECT_EQ(windows.Names(), host.Names()) << "a file was created";
}

INSTANTIATE_TEST_SUITE_P(Table, WindowsCase, ::testing::ValuesIn(cases::For(cases::Host)),
                         [](const auto& info) { return info.param.name; });

struct Target {
    Folder folder;
    std::string before = cases::FixtureBytes(cases::Good);
    explicit Target(const std::string& name = "PROG.EXE") { WriteFile(folder / name, before); }
    fs::path path(const std::string& name = "PROG.EXE") const { return folder / name; }
};

// strace on the Wine process, aimed at the target's path alone, so that
// Wine's own traffic with its server is left alone. (With --seccomp-bpf it
// would be faster, but would count every process's calls of that name.)
// Slowed, every seek of the target takes a while, so that a run cannot end
// before something sent to it has landed; the program goes back to its own
// code between the calls, where Wine can stop it.
RunResult Injected(const Target& t, const std::string& syscall, const std::string& action, int when,
                   const std::vector<std::string>& launcher = {}, bool slowed = false) {
    TheWine().Ready();
    RunOptions o = TheWine().Options(t.folder.path());
    o.prefix = {Strace, "-f", "-qq", "-o", "/dev/null", "-P", t.path().string()};
    std::string traced = syscall;
    if (slowed) {
        traced += ",lseek";
        o.prefix.insert(o.prefix.end(), {"-e", "inject=lseek:delay_exit=50ms:when=1+"});
    }
    o.prefix.insert(o.prefix.end(),
                    {"-e", "trace=" + traced, "-e",
                     "inject=" + syscall + ":" + action + ":when=" + std::to_string(when)});
    std::vector<std::string> words = {Wine};
    words.insert(words.end(), launcher.begin(), launcher.end());
    words.insert(words.end(), {Exe, "PROG.EXE", "123", "125"});
    return RunProgram(words, o);
}

// Wine turns EIO into 21, drive not ready: 150 + 2.
TEST(WindowsFaults, TargetWriteAndReadFail) {
    SKIP_WITHOUT_WINE();
    if (Strace.empty()) GTEST_SKIP() << "strace is not installed: apt-get install strace";
    {
        Target t;
        RunResult r = Injected(t, "write", "error=EIO", 4);
        EXPECT_EQ(r.exitCode, 152);
        EXPECT_EQ(r.output, B + Listing + Report("152", "0003:0005"));
        EXPECT_TRUE(ReadFile(t.path()) == faults::PartlyPatched(3, false));
    }
    {
        Target t;
        RunResult r = Injected(t, "read", "error=EIO", 3);
        EXPECT_EQ(r.exitCode, 152);
        EXPECT_EQ(r.output, B + "Current delimeters: \xAE\xAE" + Report("152", "0002:0003"));
        EXPECT_TRUE(ReadFile(t.path()) == t.before);
    }
}

// The interrupt reaches the handler on a thread of its own, some calls after
// the signal; the run stops where it is: no report, the text so far, and the
// target a prefix of the patch. Slowed, the run still has 23 seeks of 50 ms
// each ahead of it after the signal, far longer than Wine takes to deliver.
TEST(WindowsFaults, InterruptWhileListingAndWhilePatching) {
    SKIP_WITHOUT_WINE();
    if (Strace.empty()) GTEST_SKIP() << "strace is not installed: apt-get install strace";
    for (const std::string syscall : {"read", "write"}) {
        Target t;
        RunResult r = Injected(t, syscall, "signal=SIGINT", syscall == "read" ? 3 : 5, {}, true);
        EXPECT_EQ(r.exitCode, 255) << syscall;
        EXPECT_EQ(Full.substr(0, r.output.size()), r.output) << syscall;
        EXPECT_LT(r.output.size(), Full.size());
        const std::string now = ReadFile(t.path());
        bool prefix = false;
        for (int k = 0; k <= 16; ++k) prefix = prefix || now == faults::PartlyPatched(k, false);
        EXPECT_TRUE(prefix) << "the target is not a prefix of the patch";
    }
}

// Started with Ctrl-C disabled, the program keeps ignoring it.
TEST(WindowsFaults, IgnoredInterruptStaysIgnored) {
    SKIP_WITHOUT_WINE();
    if (Strace.empty()) GTEST_SKIP() << "strace is not installed: apt-get install strace";
    Target t;
    RunResult r = Injected(t, "read", "signal=SIGINT", 3, {Launcher});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, Full);
    EXPECT_TRUE(ReadFile(t.path()) == cases::PatchedBytes(cases::Good, '{', '}'));
}

TEST(WindowsConsole, FullDeviceEndsWith101) {
    SKIP_WITHOUT_WINE();
    Target t;
    RunOptions o = TheWine().Options(t.folder.path());
    o.output = Output::Full;
    RunResult r = TheWine().Run({"PROG.EXE", "123", "125"}, o);
    EXPECT_EQ(r.exitCode, 101);
    EXPECT_TRUE(ReadFile(t.path()) == t.before);
}

// Standard output and standard error sent back into the target, as the
// shell hands them to Wine, each under its Windows name where it has one
// (NUL for /dev/null). (/dev/stdout is no Windows name: under Wine it names
// the Wine server's own standard output.)
std::vector<redirections::Case> WindowsRedirections() {
    std::vector<redirections::Case> meant;
    for (const redirections::Case& c : redirections::ForShell())
        if (c.fileName[0] != '/' || !c.windowsFileName.empty()) meant.push_back(c);
    return meant;
}

class WindowsRedirection : public ::testing::TestWithParam<redirections::Case> {};

TEST_P(WindowsRedirection, NothingButThePatchReachesTheTarget) {
    SKIP_WITHOUT_WINE();
    const redirections::Case& c = GetParam();
    const std::string line = "lorefix: standard output is the file to be patched\r\n";
    Folder folder;
    auto run = [&] {
        for (const std::string name : {"PROG.EXE", "HARD.EXE", "LINK.EXE", "OTHER.EXE", "OUT.TXT"})
            fs::remove(folder / name);
        redirections::Lay(c, folder.path());
        const std::string name = c.windowsFileName.empty() ? c.fileName : c.windowsFileName;
        return redirections::RunInShell(c, TheWine().Command({name, "123", "125"}),
                                        TheWine().Options(folder.path()));
    };
    // What the program writes wherever it runs, for telling a run that Wine
    // never started (see Prefix::Run).
    auto wrote = [&](const RunResult& r) {
        return r.errors == line ||
               (fs::exists(folder / "OUT.TXT") && fs::file_size(folder / "OUT.TXT") > 0) ||
               (c.otherGetsOutput && fs::file_size(folder / "OTHER.EXE") > cases::GoodSize) ||
               (!c.refusalLine && c.exitCode == 1 && r.exitCode == 1);
    };
    RunResult r = run();
    if (!wrote(r)) {
        std::fprintf(stderr, "Wine did not start the program (exit %d: %s); once more\n",
                     r.exitCode, r.errors.c_str());
        TheWine().Ready();
        r = run();
    }
    redirections::ExpectNothingButThePatch(c, folder.path(), r, line, redirections::FullOutput());
}

INSTANTIATE_TEST_SUITE_P(Table, WindowsRedirection, ::testing::ValuesIn(WindowsRedirections()),
                         [](const auto& info) { return info.param.name; });

// The same through cmd's own redirections, whose handles Windows opened.
TEST(WindowsConsole, CmdRedirectionIntoTheTargetIsRefused) {
    SKIP_WITHOUT_WINE();
    Target t;
    fs::copy_file(Exe, t.folder / "lorefix.exe");
    for (const std::string redirection : {">>PROG.EXE", ">>PROG.EXE 2>&1"}) {
        RunOptions o = TheWine().Options(t.folder.path());
        const std::vector<std::string> command = {Wine, "cmd", "/c",
                                                  "lorefix.exe PROG.EXE 123 125 " + redirection};
        RunResult r = RunProgram(command, o);
        if (r.exitCode != 1) {  // Wine may not have started it (see Prefix::Run)
            std::fprintf(stderr, "exit %d: %s; once more\n", r.exitCode, r.errors.c_str());
            TheWine().Ready();
            r = RunProgram(command, o);
        }
        EXPECT_EQ(r.exitCode, 1) << redirection;
        EXPECT_TRUE(ReadFile(t.path()) == t.before) << redirection;
    }
}

// The README's Wine steps, as they stand, in the folder of both files: the
// file is listed, then patched.
TEST(WindowsReadme, TheWineStepsRunAsWritten) {
    SKIP_WITHOUT_WINE();
    const std::vector<std::string> steps = CommandBlock(README_MD, "wine lorefix.exe ");
    ASSERT_EQ(steps.size(), 2u) << "no Wine steps in the README";
    Target t("PROGNAME.EXE");
    CopyForAnyone(Exe, t.folder / "lorefix.exe");
    for (const std::string& step : steps) {
        RunResult r = RunProgram({"/bin/sh", "-c", step}, TheWine().Options(t.folder.path()));
        if (r.output.empty()) {  // Wine may not have started it (see Prefix::Run)
            TheWine().Ready();
            r = RunProgram({"/bin/sh", "-c", step}, TheWine().Options(t.folder.path()));
        }
        EXPECT_EQ(r.exitCode, 0) << step << ": " << r.errors;
        EXPECT_EQ(r.output.rfind(B + Listing, 0), 0u) << step;
    }
    EXPECT_TRUE(ReadFile(t.path("PROGNAME.EXE")) == cases::PatchedBytes(cases::Good, '{', '}'));
}

// Quotes group a name with blanks; a name that is not ASCII is kept whole in
// UTF-16 for the system and shown as UTF-8 in a file.
TEST(WindowsNames, BlanksAndNonAscii) {
    SKIP_WITHOUT_WINE();
    {
        Target t("MY PROG.EXE");
        RunResult r =
            TheWine().Run({"MY PROG.EXE", "123", "125"}, TheWine().Options(t.folder.path()));
        EXPECT_EQ(r.output, Full);
        EXPECT_TRUE(ReadFile(t.path("MY PROG.EXE")) == cases::PatchedBytes(cases::Good, '{', '}'));
    }
    {
        Target t("CAFÉ.EXE");
        RunResult r = TheWine().Run({"CAFÉ.EXE", "0", "125"}, TheWine().Options(t.folder.path()));
        EXPECT_EQ(r.output, B + Listing + cases::Refused("CAFÉ.EXE"));
        EXPECT_EQ(r.exitCode, 1);
    }
}

// Windows' own rules for names: trailing dots and blanks are dropped, and a
// device name is a device, never a file, with or without an extension.
TEST(WindowsNames, TrailingDotsAndDeviceNames) {
    SKIP_WITHOUT_WINE();
    Target t;
    RunResult r = TheWine().Run({"PROG.EXE. .", "123", "125"}, TheWine().Options(t.folder.path()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(ReadFile(t.path()) == cases::PatchedBytes(cases::Good, '{', '}'));
    for (const std::string device : {"NUL", "CON", "NUL.EXE", "COM1.TXT"}) {
        r = TheWine().Run({device, "123", "125"}, TheWine().Options(t.folder.path()));
        EXPECT_EQ(r.exitCode, 1) << device << ": " << r.output;
        EXPECT_TRUE(r.output == B + cases::WrongSize(device) ||
                    r.output == B + cases::NotFound(device))
            << device << ": " << r.output;
    }
    EXPECT_EQ(t.folder.Names(), std::vector<std::string>{"PROG.EXE"}) << "a file was created";
}

// A full name of 260 units or more opens on every Windows: the program hands
// it to Windows in its \\?\ form, made whole first (the folder in front,
// "." and ".." taken out). Wine has no such limit, so this shows that the
// long form names the same file.
TEST(WindowsNames, LongRelativeNameOpens) {
    SKIP_WITHOUT_WINE();
    Target t;
    fs::path deep = t.folder.path();
    std::string name;
    for (int i = 0; i < 6; ++i) {
        const std::string part(50, static_cast<char>('a' + i));
        deep /= part;
        name += part + "\\.\\";
    }
    fs::create_directories(deep);
    name += "..\\" + std::string(50, 'f') + "\\PROG.EXE";
    fs::rename(t.path(), deep / "PROG.EXE");
    ASSERT_GT(name.size() + t.folder.path().string().size(), 300u);
    // Wine's trace of CreateFileW shows the name the program hands over.
    RunOptions o = TheWine().Options(t.folder.path());
    for (std::string& e : o.environment)
        if (e.rfind("WINEDEBUG=", 0) == 0) e = "WINEDEBUG=-all,trace+file";
    RunResult r = TheWine().Run({name, "123", "125"}, o);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(ReadFile(deep / "PROG.EXE") == cases::PatchedBytes(cases::Good, '{', '}'));
    // Wine's trace writes each backslash twice, and cuts a long name short:
    // the name begins \\?\ and runs from one folder to the next, with no
    // "." left between them.
    const std::string form = "CreateFileW L\"\\\\\\\\?\\\\";
    const std::string whole = "\\\\" + std::string(50, 'a') + "\\\\" + std::string(50, 'b') +
                              "\\\\" + std::string(50, 'c');
    bool handed = false;
    std::istringstream lines(r.errors);
    for (std::string line; std::getline(lines, line);)
        handed = handed || (line.find(form) != std::string::npos &&
                            line.find(whole, line.find(form)) != std::string::npos);
    EXPECT_TRUE(handed) << "no CreateFileW of the \\\\?\\ form in Wine's trace";
}

// Two files on two tmpfs mounts, each the first file there, have the same
// file number, and Wine gives both volume serial number 0: they are told
// apart all the same, and only the very file is refused. The output has the
// target's times and link count, and only its size differs. The mounts are made
// in a mount namespace of the test's own, where the user keeps the right to
// mount (any user, where the kernel allows user namespaces; root anyway).
TEST(WindowsConsole, OutputOnAnotherVolumeWithTheSameFileNumberIsNotTheTarget) {
    SKIP_WITHOUT_WINE();
    Folder mounts;
    const fs::path a = mounts / "a", b = mounts / "b";
    fs::create_directories(a);
    fs::create_directories(b);
    WriteFile(mounts / "PROG.EXE", cases::FixtureBytes(cases::Good));
    // In the namespace: both mounts, the target on one and the output on the
    // other, the run, and what came of it copied out beside them. The Wine
    // server opens files for its clients, so the run needs a server that sees
    // the mounts: one of a prefix of its own, a copy of the test's (linked,
    // but for the registry, which the server rewrites), stopped at the end.
    const std::string script =
        "set -e; cd \"$1\"; mount -t tmpfs -o mode=0755 lorefix-a a; "
        "mount -t tmpfs -o mode=0755 lorefix-b b; cp PROG.EXE a/PROG.EXE; "
        "head -c 100 PROG.EXE > b/OUT.TXT; touch -r a/PROG.EXE b/OUT.TXT; "
        "stat -c %i a/PROG.EXE b/OUT.TXT > numbers; "
        "cp -al \"$WINEPREFIX\" prefix 2>/dev/null || { rm -rf prefix; cp -a \"$WINEPREFIX\" prefix; }; "
        "rm -f prefix/*.reg; cp \"$WINEPREFIX\"/*.reg prefix/ 2>/dev/null || true; export "
        "WINEPREFIX=\"$1/prefix\"; "
        "cd a; set +e; \"$2\" \"$3\" PROG.EXE 123 125 >> ../b/OUT.TXT 2> ../errors; "
        "echo $? > ../exit; cd ..; cp a/PROG.EXE patched; cp b/OUT.TXT shown; \"$4\" -k";
    RunOptions o = TheWine().Options(mounts.path());
    const std::vector<std::string> run = {"/usr/bin/unshare",
                                          "--user",
                                          "--map-current-user",
                                          "--mount",
                                          "--keep-caps",
                                          "/bin/sh",
                                          "-c",
                                          script,
                                          "sh",
                                          mounts.path().string(),
                                          Wine,
                                          Exe,
                                          Wineserver};
    if (RunProgram({"/usr/bin/unshare", "--user", "--map-current-user", "--mount", "--keep-caps",
                    "/bin/sh", "-c", "mount -t tmpfs lorefix-probe \"$1\"", "sh", a.string()},
                   o)
            .exitCode != 0)
        GTEST_SKIP()
            << "this kernel lets no user namespace mount a tmpfs (user.max_user_namespaces)";
    RunResult r = RunProgram(run, o);
    if (ReadFile(mounts / "shown").size() <= 100) {  // Wine may not have started it (see Prefix::Run)
        std::fprintf(stderr, "Wine did not start the program; once more\n");
        TheWine().Ready();
        r = RunProgram(run, o);
    }
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    std::istringstream numbers(ReadFile(mounts / "numbers"));
    std::string x, y;
    numbers >> x >> y;
    ASSERT_EQ(x, y) << "the two files differ in number: the case shows nothing";
    EXPECT_EQ(ReadFile(mounts / "errors"), "");
    EXPECT_EQ(ReadFile(mounts / "exit"), "0\n");
    EXPECT_EQ(ReadFile(mounts / "shown"), cases::FixtureBytes(cases::Good).substr(0, 100) + Full);
    EXPECT_TRUE(ReadFile(mounts / "patched") == cases::PatchedBytes(cases::Good, '{', '}'));
}

// A console shows code page 437's pictures. Wine's console on a terminal
// adds its own cursor sequences and draws a trailing blank as a cursor move;
// those are taken out before the text is compared.
std::string WithoutEscapes(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
            size_t end = s.find_first_of("ABCDEFGHJKSTfhlmnsu", i + 2);
            if (end == std::string::npos) break;
            if (s[end] == 'C') out += ' ';
            i = end;
        } else if (s[i] != '\r') {
            out += s[i];
        }
    }
    return out;
}

TEST(WindowsConsole, TerminalShowsCodePage437Pictures) {
    SKIP_WITHOUT_WINE();
    Target t;
    WriteFile(t.path(), cases::FixtureBytes({true, cases::GoodSize, 27, 1}));
    RunOptions o = TheWine().Options(t.folder.path());
    o.output = Output::Terminal;
    RunResult r = TheWine().Run({"PROG.EXE", "7", "200"}, o);
    const std::string shown = WithoutEscapes(r.output);
    std::string bar;
    for (int i = 0; i < 50; ++i) bar += "─";
    EXPECT_NE(shown.find("┌" + bar + "┐\n│ Pagelore Patch Program"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Current delimeters: ←←←←←←←←☺☺☺☺☺☺☺☺\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("    New delimeters: ••••••••╚╚╚╚╚╚╚╚\n"), std::string::npos) << shown;
    EXPECT_EQ(r.exitCode, 0);
}

// A file that may only be read does not open for reading and writing: 5,
// access denied, and so "File not found: ". Root may write any file, so it
// tries as an ordinary user, in a prefix of that user's own.
TEST(WindowsTarget, ReadOnlyFileIsNotFound) {
    SKIP_WITHOUT_WINE();
    Target t;
    chmod(t.path().c_str(), 0444);
    std::unique_ptr<Prefix> nobody;
    if (geteuid() == 0) {
        chown(t.folder.path().c_str(), Nobody, Nobody);
        nobody = std::make_unique<Prefix>(true);
    }
    const Prefix& wine = nobody ? *nobody : TheWine();
    RunResult r = wine.Run({"PROG.EXE", "123", "125"}, wine.Options(t.folder.path()));
    EXPECT_EQ(r.output, B + cases::NotFound("PROG.EXE"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(ReadFile(t.path()) == t.before);
}

// The release archives, unpacked, and what is in them run where it runs.
TEST(ReleaseArchives, HoldWhatRunsOnEachSystem) {
    SKIP_WITHOUT_WINE();
    if (std::string(DOS_ZIP).empty())
        GTEST_SKIP() << "no archives: needs LOREFIX.COM, lorefix.exe and iconv";
    Folder unpacked;
    RunOptions here;
    here.cwd = unpacked.path();
    ASSERT_EQ(RunProgram({CMAKE_BINARY, "-E", "tar", "xf", DOS_ZIP}, here).exitCode, 0);
    ASSERT_EQ(RunProgram({CMAKE_BINARY, "-E", "tar", "xf", LINUX_TAR}, here).exitCode, 0);
    const std::string linux = "lorefix-" LOREFIX_VERSION "-linux-x86_64";
    EXPECT_EQ(unpacked.Names(),
              (std::vector<std::string>{"LOREFIX.COM", "LOREFIX.EXE", "LOREFIX.TXT", linux}));
    EXPECT_TRUE(fs::exists(unpacked / linux / "lorefix.1"));
    // Stripped: no symbol table is left in the program.
    EXPECT_EQ(ReadFile(unpacked / linux / "lorefix").find(".symtab"), std::string::npos);

    // The manual for DOS: code page 437 (the frame of « » is 0xAE 0xAF), CR LF.
    const std::string text = ReadFile(unpacked / "LOREFIX.TXT");
    EXPECT_NE(text.find("LOREFIX 1.0: the link field delimiters of Pagelore"), std::string::npos);
    EXPECT_NE(text.find("\xAE\xAE"), std::string::npos);
    size_t bare = 0;
    for (size_t i = 0; i < text.size(); ++i)
        bare += text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
    EXPECT_EQ(bare, 0u) << "lines that end without CR";
    for (unsigned char c : text) EXPECT_TRUE(c >= 32 || c == '\r' || c == '\n') << int(c);

    // Each program patches a file.
    Folder host, windows, dos;
    for (const Folder* f : {&host, &windows, &dos})
        WriteFile(*f / "PROG.EXE", cases::FixtureBytes(cases::Good));
    RunOptions h;
    h.cwd = host.path();
    RunResult r =
        RunProgram({(unpacked / linux / "lorefix").string(), "PROG.EXE", "123", "125"}, h);
    EXPECT_EQ(r.output, Full);
    r = RunProgram({Wine, (unpacked / "LOREFIX.EXE").string(), "PROG.EXE", "123", "125"},
                   TheWine().Options(windows.path()));
    EXPECT_EQ(r.output, Full);
    if (!dosbox::Binary.empty()) {
        fs::copy_file(unpacked / "LOREFIX.COM", dos / "LOREFIX.COM");
        dosbox::Run(dos, "LOREFIX PROG.EXE 123 125 > OUT.TXT\nCALL EL.BAT\n");
        EXPECT_EQ(ReadFile(dos / "OUT.TXT"), Full);
        EXPECT_EQ(dosbox::ErrorLevel(dos.path()), 0);
    }
    for (const Folder* f : {&host, &windows, &dos})
        EXPECT_TRUE(ReadFile(*f / "PROG.EXE") == cases::PatchedBytes(cases::Good, '{', '}'));
}

}  // namespace
