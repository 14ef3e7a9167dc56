// LOREFIX.COM in DOSBox: every case of the shared table in one DOSBox start,
// each case in a folder of its own. Each must write the same bytes and end
// with the same exit code as the host program writing to a file.
#include <gtest/gtest.h>

#include <map>

#include "cases.h"
#include "dosbox.h"
#include "redirections.h"
#include "support.h"
#include "whole_suite_skip.h"

namespace {

using namespace support;

const std::string Com = LOREFIX_COM;
const std::string Program = LOREFIX_BINARY;

struct DosResult {
    bool ran = false;
    std::string output;
    int exitCode = -1;
    std::string target;
    std::vector<std::string> names;
};

// A suite whose cases all run in one DOSBox start, which the suite's own
// SetUpTestSuite makes in folder_.
template <typename Param>
class OneDosboxStart : public ::testing::TestWithParam<Param> {
protected:
    static void TearDownTestSuite() {
        delete folder_;
        delete dosbox_;
        folder_ = nullptr;
        dosbox_ = nullptr;
    }

    static inline Folder* folder_ = nullptr;
    static inline RunResult* dosbox_ = nullptr;
};

class DosBatch : public OneDosboxStart<cases::Case> {
protected:
    static void SetUpTestSuite() {
        if (dosbox::Binary.empty()) return;
        folder_ = new Folder;
        fs::copy_file(Com, *folder_ / "LOREFIX.COM");
        std::string run;
        for (const cases::Case& c : cases::For(cases::Dos)) {
            fs::create_directory(*folder_ / c.name);
            if (c.fixture.present)
                dosbox::WriteTarget(*folder_ / c.name / c.fixtureName,
                                    cases::FixtureBytes(c.fixture));
            run += "CD \\" + c.name + "\n";
            run += "C:\\LOREFIX.COM " + c.commandLine + (c.outputToNull ? " > NUL" : " > OUT.TXT") +
                   "\n";
            run += "CALL C:\\EL.BAT\n";
        }
        dosbox_ = new RunResult(dosbox::Run(*folder_, run));
    }

    static DosResult ResultOf(const cases::Case& c) {
        DosResult r;
        const fs::path dir = *folder_ / c.name;
        r.exitCode = dosbox::ErrorLevel(dir);
        r.ran = r.exitCode >= 0;
        r.output = ReadFile(dir / "OUT.TXT");
        if (c.fixture.present) r.target = ReadFile(dir / c.fixtureName);
        for (const auto& entry : fs::directory_iterator(dir))
            r.names.push_back(entry.path().filename().string());
        std::sort(r.names.begin(), r.names.end());
        return r;
    }
};

TEST_P(DosBatch, AgreesWithTheTableAndTheHost) {
    if (dosbox::Binary.empty()) GTEST_SKIP() << "dosbox is not installed: apt-get install dosbox";
    ASSERT_EQ(dosbox_->exitCode, 0) << dosbox_->errors;
    const cases::Case& c = GetParam();
    DosResult dos = ResultOf(c);
    ASSERT_TRUE(dos.ran) << "the case did not run";

    // The host program on the same case, writing to a file.
    Folder host;
    if (c.fixture.present) WriteFile(host / c.fixtureName, cases::FixtureBytes(c.fixture));
    std::vector<std::string> argv = {Program};
    for (const std::string& w : cases::ShellWords(c.commandLine)) argv.push_back(w);
    RunOptions options;
    options.cwd = host.path();
    RunResult onHost = RunProgram(argv, options);

    EXPECT_EQ(dos.exitCode, c.exitCode);
    EXPECT_EQ(dos.exitCode, onHost.exitCode);
    if (!c.outputToNull) {
        EXPECT_EQ(dos.output, c.dosOutput.empty() ? c.output : c.dosOutput);
        if (c.dosOutput.empty()) {
            EXPECT_EQ(dos.output, onHost.output);
        }
    }
    std::vector<std::string> names = {"EL.TXT"};
    if (!c.outputToNull) names.push_back("OUT.TXT");
    if (c.fixture.present) {
        const std::string expected = c.patched ? cases::PatchedBytes(c.fixture, c.start, c.end)
                                               : cases::FixtureBytes(c.fixture);
        EXPECT_EQ(dos.target, expected);
        EXPECT_EQ(dos.target, ReadFile(host / c.fixtureName));
        names.push_back(c.fixtureName);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dos.names, names);
}

INSTANTIATE_TEST_SUITE_P(Table, DosBatch, ::testing::ValuesIn(cases::For(cases::Dos)),
                         [](const auto& info) { return info.param.name; });

// ---- what the command line sends back into the target --------------------

// Each case of the shared redirection table that COMMAND.COM can make, and
// the command tails that DOS may have cut, all in one DOSBox start.
struct DosLine {
    std::string name;
    std::string tail;  // what follows LOREFIX.COM, redirections included
    int exitCode;
    std::string target;  // what PROG.EXE must hold after the run
    std::string output;  // OUT.TXT, where the line sends the output there
    char mount = 0;      // its folder also mounted as this drive
    char runsOn = 'C';   // the drive the line runs on: C: or that one
    std::string first = "";  // a DOS command run in the folder before the line
    std::string mountOptions = "";  // for the mount of its folder as its own drive
    std::string program = "LOREFIX.COM";  // the program, in the root of C:
};

// DOS keeps at most 126 characters of a command tail.
std::vector<DosLine> TailLines() {
    const std::string B = cases::Banner();
    const std::string before = cases::FixtureBytes(cases::Good);
    const std::string current = cases::CurrentListing(cases::Good);
    const std::string end = std::string(112, '0') + "125";  // 115 characters, 125 in full
    return {
        // END cut short would be 12: the word that reaches the end of a full
        // tail is refused.
        {"CUTEND", " PROG.EXE 65 " + end + " > OUT.TXT", 1, before,
         B + current + cases::Refused("PROG.EXE")},
        // So is a name that reaches it: it may have been PROG.EXE1.
        {"CUTNAME", std::string(118, ' ') + "PROG.EXE > OUT.TXT", 1, before,
         B + cases::NotFound("PROG.EXE")},
        // A tail one short of full cannot have been cut: END at its very end
        // is whole.
        {"TAIL125", " PROG.EXE 65 " + std::string(109, '0') + "125> OUT.TXT", 0,
         cases::PatchedBytes(cases::Good, 'A', '}'), B + current + cases::PatchTail('A', '}')},
        // Cut inside START, the tail lost END: a word may have been cut, and
        // that is a refusal, not the usage.
        {"LOSTEND", " PROG.EXE " + std::string(113, '0') + "065 125 > OUT.TXT", 1, before,
         B + current + cases::Refused("PROG.EXE")},
        // A full tail whose three words are followed by a blank is whole.
        {"FULL", " PROG.EXE 123 125" + std::string(106, ' ') + "END > OUT.TXT", 0,
         cases::PatchedBytes(cases::Good, '{', '}'), B + current + cases::PatchTail('{', '}')},
    };
}

// One folder under two drive letters, as SUBST, JOIN, a network drive or a
// second mount shows it: the letter tells nothing of which file a name is.
// Each folder is mounted as a drive of its own besides.
std::vector<DosLine> DriveLines() {
    const std::string before = cases::FixtureBytes(cases::Good);
    return {
        // From the other letter, the output named through C:.
        {"SAMED", " PROG.EXE 123 125 >> C:\\SAMED\\PROG.EXE", 1, before, "", 'D', 'D'},
        {"SAMEDL", " PROG.EXE >> C:\\SAMEDL\\PROG.EXE", 1, before, "", 'E', 'E'},
        // From C:, the target named through the other letter.
        {"SAMEF", " F:\\PROG.EXE 65 66 >> PROG.EXE", 1, before, "", 'F', 'C'},
    };
}

// A read-only drive (a CD-ROM): the file opens for reading and writing all
// the same, and the first write fails with 5, access denied. The line runs
// on C: in the drive's own folder, named through the drive.
DosLine ReadOnlyDriveLine() {
    return {"CDROM", " G:\\PROG.EXE 123 125 > OUT.TXT", 5, cases::FixtureBytes(cases::Good),
            cases::Banner() + cases::CurrentListing(cases::Good) + "Runtime error 005 at 0003:0005.\r\n",
            'G', 'C', "", "-t cdrom"};
}

// A name of `length` characters: `head`, then ".\" as often as it takes,
// then `last`.
std::string DotName(const std::string& head, size_t length, const std::string& last = "PROG.EXE") {
    std::string name = head;
    while (name.size() + last.size() < length) name += ".\\";
    name += last;
    EXPECT_EQ(name.size(), length) << head;
    return name;
}

// The output sent into the target, named so long that DOSBox cannot look it
// up (80 characters and more), without a drive, with one, and through
// another drive letter for its folder: the check cannot tell, and nothing is
// written. Beside them, what must not be refused: a name that names
// nothing, whose run ends with "File not found" into the output file, and a
// device as the output.
std::vector<DosLine> LongNameLines() {
    const std::string before = cases::FixtureBytes(cases::Good);
    const std::string into = " 65 66 >> PROG.EXE";
    return {
        {"L79", " " + DotName("..\\L79\\", 79) + into, 1, before, ""},
        {"L80", " " + DotName("", 80) + into, 1, before, ""},
        {"L120", " " + DotName("", 120) + into, 1, before, ""},
        {"CL82", " " + DotName("C:\\CL82\\", 82) + into, 1, before, ""},
        {"C83", " " + DotName("C:\\C83\\", 83) + into, 1, before, ""},
        {"CL125", " " + DotName("C:\\CL125\\", 125) + into, 1, before, ""},
        {"D101", " " + DotName("H:\\", 101) + " 65 66 >> C:\\D101\\PROG.EXE", 1, before, "",
         'H', 'C'},
        {"NONAME", " NOSUCH.EXE 65 66 >> PROG.EXE", 1,
         before + cases::Banner() + cases::NotFound("NOSUCH.EXE"), ""},
        // As long as the patch's own open takes, and one longer, which DOS
        // may fail to look up though it names the target.
        {"NONAME65", " " + DotName("", 65, "NOSUCH.EX") + " 65 66 >> PROG.EXE", 1,
         before + cases::Banner() + cases::NotFound(DotName("", 65, "NOSUCH.EX")), ""},
        {"NONAME66", " " + DotName("", 66, "NOSUCH.EXE") + " 65 66 >> PROG.EXE", 1, before, ""},
        {"TONUL", " PROG.EXE 123 125 > NUL", 0, cases::PatchedBytes(cases::Good, '{', '}'), ""},
    };
}

// A name one past the 65 characters the patch opens, whose first 65 name a
// file (PROGNAME., the file PROGNAME): it is never cut short and opened,
// but not found, and that file is left alone. (The output is a device, so
// that the check of standard output lets the run go on to the open.)
DosLine CutNameLine() {
    std::string name;
    for (int i = 0; i < 28; ++i) name += ".\\";
    name += "PROGNAME.E";
    return {"CUT66", " " + name + " 123 125 > NUL", 1, cases::FixtureBytes(cases::Good), "", 0,
            'C', "COPY PROG.EXE PROGNAME"};
}

// A copy of LOREFIX.COM whose first processor test takes the branch of an
// 8086, as on a processor before the 80386: its message goes to the screen,
// never into the output, and nothing is written anywhere.
std::vector<DosLine> OldProcessorLines() {
    const std::string before = cases::FixtureBytes(cases::Good);
    DosLine into{"OLDCPU", " PROG.EXE 65 66 >> PROG.EXE", 1, before, ""};
    DosLine toFile{"OLDCPUO", " PROG.EXE 65 66 > OUT.TXT", 1, before, ""};
    into.program = toFile.program = "OLDCPU.COM";
    return {into, toFile};
}

// LOREFIX.COM with the jump of its first processor test made unconditional.
std::string OldProcessorCopy() {
    std::string image = ReadFile(Com);
    const std::string test("\x3D\x00\xF0\x74", 4);  // cmp ax, 0F000h; je TooOld
    const size_t at = image.find(test);
    EXPECT_NE(at, std::string::npos) << "no processor test in LOREFIX.COM";
    if (at != std::string::npos) image[at + 3] = '\xEB';
    return image;
}

// A backup made by DOSBox's own COPY, which gives the copy the date and
// time it was made: it is another file, and output appended to it lands
// there (MS-DOS's COPY keeps the original's; the table's SAMEDATE row).
DosLine CopyLine() {
    return {"COPYBOX", " PROG.EXE 123 125 >> PROG.BAK", 0,
            cases::PatchedBytes(cases::Good, '{', '}'), "", 0, 'C', "COPY PROG.EXE PROG.BAK"};
}

// A batch file whose ECHO line and LOREFIX both write to the output that
// COMMAND /C was given: the shell's own line lands there, LOREFIX's text
// only where that is not the target. The redirection, and what PROG.EXE
// and OUT.TXT hold after it.
struct BatchLine {
    std::string name;
    std::string redirect;
    std::string target;
    std::string output;
};
const std::string FixBat = "@ECHO OFF\nECHO Patching PROG.EXE\nLOREFIX PROG.EXE 65 66\n";
const std::string Echoed = "Patching PROG.EXE\r\n";
std::vector<BatchLine> BatchLines() {
    const std::string before = cases::FixtureBytes(cases::Good);
    return {{"FIXBAT", ">> PROG.EXE", before + Echoed, ""},
            {"FIXBATO", ">> OUT.TXT", cases::PatchedBytes(cases::Good, 'A', 'B'),
             Echoed + cases::Banner() + cases::CurrentListing(cases::Good) +
                 cases::PatchTail('A', 'B')}};
}

class DosRedirection : public OneDosboxStart<redirections::Case> {
protected:
    static void SetUpTestSuite() {
        if (dosbox::Binary.empty()) return;
        folder_ = new Folder;
        fs::copy_file(Com, *folder_ / "LOREFIX.COM");
        // A year back at 13:00, and another file of that day at 10:00: the
        // time alone tells them apart.
        using namespace std::chrono;
        const auto day = floor<days>(system_clock::now() - days(365));
        const fs::file_time_type old =
            file_clock::from_sys(time_point_cast<system_clock::duration>(day + hours(13)));
        std::string run;
        auto add = [&](const std::string& dir, const std::string& tail, const std::string& first = "") {
            run += "CD \\" + dir + "\n" + (first.empty() ? "" : first + "\n") + "C:\\LOREFIX.COM" +
                   tail + "\nCALL C:\\EL.BAT\n";
        };
        for (const redirections::Case& c : redirections::ForDos()) {
            const fs::path dir = *folder_ / c.name;
            fs::create_directory(dir);
            redirections::Lay(c, dir);
            fs::last_write_time(dir / "PROG.EXE", old);
            if (c.beside == redirections::Beside::OtherFile)
                fs::last_write_time(dir / "OTHER.EXE", c.sameDate   ? old
                                                       : c.otherDay ? old - days(1)
                                                                    : old - hours(3));
            add(c.name, " " + (c.dosFileName.empty() ? c.fileName : c.dosFileName) + " 123 125 " +
                            c.dos);
        }
        std::vector<dosbox::Mount> drives;
        std::vector<DosLine> lines = TailLines();
        for (const DosLine& l : DriveLines()) lines.push_back(l);
        lines.push_back(CopyLine());
        lines.push_back(ReadOnlyDriveLine());
        for (const DosLine& l : LongNameLines()) lines.push_back(l);
        for (const DosLine& l : OldProcessorLines()) lines.push_back(l);
        lines.push_back(CutNameLine());
        WriteFile(*folder_ / "OLDCPU.COM", OldProcessorCopy());
        for (const DosLine& l : lines) {
            fs::create_directory(*folder_ / l.name);
            dosbox::WriteTarget(*folder_ / l.name / "PROG.EXE", cases::FixtureBytes(cases::Good));
            if (l.mount != 0) drives.push_back({l.mount, l.name, l.mountOptions});
            if (l.runsOn == 'C') {
                run += "CD \\" + l.name + "\n" + (l.first.empty() ? "" : l.first + "\n") + "C:\\" +
                       l.program + l.tail + "\nCALL C:\\EL.BAT\n";
            } else {
                run += std::string(1, l.runsOn) + ":\nC:\\" + l.program + l.tail +
                       "\nCALL C:\\EL.BAT\nC:\n";
            }
        }
        for (const BatchLine& l : BatchLines()) {
            const fs::path dir = *folder_ / l.name;
            fs::create_directory(dir);
            dosbox::WriteTarget(dir / "PROG.EXE", cases::FixtureBytes(cases::Good));
            fs::copy_file(Com, dir / "LOREFIX.COM");
            WriteFile(dir / "FIX.BAT", dosbox::Dos(FixBat));
            run += "CD \\" + l.name + "\nCOMMAND /C FIX.BAT " + l.redirect + "\n";
        }
        dosbox_ = new RunResult(dosbox::Run(*folder_, run, drives));
    }
};

TEST_P(DosRedirection, NothingButThePatchReachesTheTarget) {
    if (dosbox::Binary.empty()) GTEST_SKIP() << "dosbox is not installed: apt-get install dosbox";
    const redirections::Case& c = GetParam();
    const fs::path dir = *folder_ / c.name;
    EXPECT_EQ(dosbox::ErrorLevel(dir), c.exitCode);
    EXPECT_TRUE(ReadFile(dir / "PROG.EXE") == redirections::Expected(c));
    if (c.beside == redirections::Beside::OtherFile) {
        EXPECT_EQ(ReadFile(dir / "OTHER.EXE"),
                  cases::FixtureBytes(cases::Good) +
                      (c.otherGetsOutput ? redirections::FullOutput() : ""));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DosRedirection, ::testing::ValuesIn(redirections::ForDos()),
                         [](const auto& info) { return info.param.name; });

TEST_F(DosRedirection, AnotherDriveLetterForTheSameFolderIsNoOtherFile) {
    if (dosbox::Binary.empty()) GTEST_SKIP() << "dosbox is not installed: apt-get install dosbox";
    for (const DosLine& l : DriveLines()) {
        const fs::path dir = *folder_ / l.name;
        EXPECT_EQ(dosbox::ErrorLevel(dir), l.exitCode) << l.name;
        EXPECT_TRUE(ReadFile(dir / "PROG.EXE") == l.target) << l.name;
    }
}

TEST_F(DosRedirection, DosboxCopyMakesAnotherFile) {
    if (dosbox::Binary.empty()) GTEST_SKIP() << "dosbox is not installed: apt-get install dosbox";
    const DosLine l = CopyLine();
    const fs::path dir = *folder_ / l.name;
    EXPECT_EQ(dosbox::ErrorLevel(dir), l.exitCode);
    EXPECT_TRUE(ReadFile(dir / "PROG.EXE") == l.target);
    EXPECT_EQ(ReadFile(dir / "PROG.BAK"), cases::FixtureBytes(cases::Good) + redirections::FullOutput());
}

TEST_F(DosRedirection, AFileOnAReadOnlyDriveOpensAndItsFirstWriteFails) {
    if (dosbox::Binary.empty()) GTEST_SKIP() << "dosbox is not installed: apt-get install dosbox";
    const DosLine l = ReadOnlyDriveLine();
    const fs::path dir = *folder_ / l.name;
    EXPECT_EQ(dosbox::ErrorLevel(dir), l.exitCode);
    EXPECT_TRUE(ReadFile(dir / "PROG.EXE") == l.target);
    EXPECT_EQ(ReadFile(dir / "OUT.TXT"), l.output);
}

// A line's exit code, and what its PROG.EXE holds after it.
void ExpectExitCodeAndTarget(const fs::path& dir, const DosLine& l) {
    EXPECT_EQ(dosbox::ErrorLevel(dir), l.exitCode) << l.name;
    EXPECT_TRUE(ReadFile(dir / "PROG.EXE") == l.target)
        << l.name << ": PROG.EXE has " << fs::file_size(dir / "PROG.EXE") << " bytes";
}

TEST_F(DosRedirection, WhereTheCheckCannotTellNothingIsWritten) {
    if (dosbox::Binary.empty()) GTEST_SKIP() << "dosbox is not installed: apt-get install dosbox";
    for (const DosLine& l : LongNameLines()) ExpectExitCodeAndTarget(*folder_ / l.name, l);
}

TEST_F(DosRedirection, ANameIsNeverCutShort) {
    if (dosbox::Binary.empty()) GTEST_SKIP() << "dosbox is not installed: apt-get install dosbox";
    const DosLine l = CutNameLine();
    const fs::path dir = *folder_ / l.name;
    ExpectExitCodeAndTarget(dir, l);
    EXPECT_TRUE(ReadFile(dir / "PROGNAME") == cases::FixtureBytes(cases::Good));
}

TEST_F(DosRedirection, ABatchFileSendsOnlyItsOwnLineIntoTheTarget) {
    if (dosbox::Binary.empty()) GTEST_SKIP() << "dosbox is not installed: apt-get install dosbox";
    for (const BatchLine& l : BatchLines()) {
        const fs::path dir = *folder_ / l.name;
        EXPECT_TRUE(ReadFile(dir / "PROG.EXE") == l.target)
            << l.name << ": PROG.EXE has " << fs::file_size(dir / "PROG.EXE") << " bytes";
        EXPECT_EQ(ReadFile(dir / "OUT.TXT"), l.output) << l.name;
    }
}

TEST_F(DosRedirection, TheProcessorMessageReachesNoFile) {
    if (dosbox::Binary.empty()) GTEST_SKIP() << "dosbox is not installed: apt-get install dosbox";
    for (const DosLine& l : OldProcessorLines()) {
        const fs::path dir = *folder_ / l.name;
        ExpectExitCodeAndTarget(dir, l);
        if (fs::exists(dir / "OUT.TXT")) {
            EXPECT_EQ(ReadFile(dir / "OUT.TXT"), "") << l.name;
        }
    }
}

TEST_F(DosRedirection, WordsThatDosMayHaveCutAreNotUsed) {
    if (dosbox::Binary.empty()) GTEST_SKIP() << "dosbox is not installed: apt-get install dosbox";
    for (const DosLine& l : TailLines()) {
        const fs::path dir = *folder_ / l.name;
        EXPECT_EQ(dosbox::ErrorLevel(dir), l.exitCode) << l.name;
        EXPECT_TRUE(ReadFile(dir / "PROG.EXE") == l.target) << l.name;
        EXPECT_EQ(ReadFile(dir / "OUT.TXT"), l.output) << l.name;
    }
}

TEST(DosProgram, FitsItsBudget) { EXPECT_LE(fs::file_size(Com), 4137u); }

// The README's DOSBox steps, typed at DOSBox's prompt as they stand, the
// test's own folder in place of the README's: the file is listed, then
// patched.
TEST(DosReadme, TheDosboxStepsRunAsWritten) {
    if (dosbox::Binary.empty()) GTEST_SKIP() << "dosbox is not installed: apt-get install dosbox";
    const std::vector<std::string> steps = CommandBlock(README_MD, "mount c ");
    ASSERT_EQ(steps.size(), 4u) << "no DOSBox steps in the README";
    Folder folder;
    fs::copy_file(Com, folder / "LOREFIX.COM");
    dosbox::WriteTarget(folder / "PROGNAME.EXE", cases::FixtureBytes(cases::Good));
    std::string autoexec;
    for (std::string step : steps) {
        const size_t at = step.find("~/pagelore");
        if (at != std::string::npos) step.replace(at, 10, "\"" + folder.path().string() + "\"");
        autoexec += step + "\n";
    }
    dosbox::RunAutoexec(folder, autoexec + "CALL EL.BAT\nexit\n");
    EXPECT_EQ(dosbox::ErrorLevel(folder.path()), 0);
    EXPECT_TRUE(ReadFile(folder / "PROGNAME.EXE") == cases::PatchedBytes(cases::Good, '{', '}'));
}

// LOREFIX.TXT is for DOS: code page 437 (« is the one byte 0xAE), CR LF, no
// control code (TYPE would act on it), at most 80 columns; and every example
// command in it is accepted by LOREFIX.COM as it stands.
TEST(DosManual, IsADosTextAndItsExamplesRun) {
    if (dosbox::Binary.empty()) GTEST_SKIP() << "dosbox is not installed: apt-get install dosbox";
    const std::string text = ReadFile(LOREFIX_TXT);
    ASSERT_FALSE(text.empty()) << "no LOREFIX.TXT";
    EXPECT_NE(text.find("Current delimeters: \xAE\xAE\xAE\xAE\xAE\xAE\xAE\xAE\xAF"),
              std::string::npos);
    const std::string prompt = "    C:\\PAGELORE>";
    std::vector<std::string> examples;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "the last line has no CR LF";
        const std::string line = text.substr(at, end - at);
        EXPECT_LE(line.size(), 80u) << line;
        for (unsigned char c : line)
            EXPECT_TRUE(c >= 32 && c != 127) << "code " << int(c) << ": " << line;
        if (line.rfind(prompt + "LOREFIX ", 0) == 0) examples.push_back(line.substr(prompt.size()));
        at = end + 2;
    }
    ASSERT_GE(examples.size(), 3u);

    Folder folder;
    std::string batch;
    for (size_t i = 0; i < examples.size(); ++i) {
        const fs::path dir = folder / ("E" + std::to_string(i));
        fs::create_directory(dir);
        fs::copy_file(Com, dir / "LOREFIX.COM");
        WriteFile(dir / "PROGNAME.EXE", cases::FixtureBytes(cases::Good));
        batch +=
            "CD \\E" + std::to_string(i) + "\n" + examples[i] + " > OUT.TXT\nCALL C:\\EL.BAT\n";
    }
    dosbox::Run(folder, batch);
    for (size_t i = 0; i < examples.size(); ++i) {
        const fs::path dir = folder / ("E" + std::to_string(i));
        const std::string out = ReadFile(dir / "OUT.TXT");
        EXPECT_EQ(dosbox::ErrorLevel(dir), 0) << examples[i] << "\n" << out;
        EXPECT_NE(out.find("Current delimeters: "), std::string::npos) << examples[i];
        EXPECT_EQ(out.find("not changed"), std::string::npos) << examples[i];
    }
}

}  // namespace
