// The redirection cases: standard output and standard error sent back into
// the target by the user's own command line. Not a byte of console text may
// reach it; a refusal changes nothing, and its line is written only where it
// does not land in the target. The host, Windows and Node tests run the POSIX
// shell's form of each case, the DOS tests COMMAND.COM's, all from this one
// table.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cases.h"
#include "support.h"

namespace redirections {

using support::fs::path;

// What the case lays beside the target, PROG.EXE.
enum class Beside {
    Nothing,
    HardLink,   // HARD.EXE, another name of the target's own
    Symlink,    // LINK.EXE, naming PROG.EXE
    OtherFile,  // OTHER.EXE, another file of the same size and content
    LongFolder,  // a folder whose name is as long as a name part may be (255)
};

// That folder's name.
inline const std::string LongPart(255, 'F');

// What the target holds after the run.
enum class After {
    Unchanged,
    Patched,  // exactly the patch with 123 and 125
    Emptied,  // the shell emptied it before the program started
};

struct Case {
    std::string name;      // also names the case's folder: eight letters at most, for DOS
    std::string fileName;  // the first word, the name the program is given
    std::string shell;     // the POSIX shell's redirections; empty where it has none
    std::string dos;       // COMMAND.COM's; empty where it has none
    Beside beside;
    int exitCode;
    After after;
    bool refusalLine;              // the refusal is said on standard error, which is not the target
    bool otherGetsOutput = false;  // OTHER.EXE grows by the console text
    bool sameDate = false;         // under DOS, OTHER.EXE has the target's date and time
    std::string dosFileName = "";      // under DOS, where it is not fileName
    std::string windowsFileName = "";  // under Windows, where it is not fileName
    bool otherDay = false;  // under DOS, OTHER.EXE has the target's time of day, on another day
};

// A name of the target longer than the system takes whole: 4,208 bytes
// here, where a name has at most 4,095; 68 characters under DOS, where the
// program opens at most 65.
inline std::string LongName(const std::string& dotSlash, int times) {
    std::string name;
    for (int i = 0; i < times; ++i) name += dotSlash;
    return name + "PROG.EXE";
}

inline void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

inline std::vector<Case> All() {
    using B = Beside;
    using A = After;
    return {
        {"APPEND", "PROG.EXE", ">>PROG.EXE", ">>PROG.EXE", B::Nothing, 1, A::Unchanged, true},
        {"INPLACE", "PROG.EXE", "1<>PROG.EXE", "", B::Nothing, 1, A::Unchanged, true},
        // The refusal line would land in the target too: it is not written.
        {"BOTH", "PROG.EXE", ">>PROG.EXE 2>&1", "", B::Nothing, 1, A::Unchanged, false},
        {"BOTHRW", "PROG.EXE", "1<>PROG.EXE 2>&1", "", B::Nothing, 1, A::Unchanged, false},
        // Nothing is ever written to standard error but that line.
        {"ERRONLY", "PROG.EXE", ">OUT.TXT 2>>PROG.EXE", "", B::Nothing, 0, A::Patched, false},
        {"DOTSLASH", "PROG.EXE", ">>./PROG.EXE", ">>.\\PROG.EXE", B::Nothing, 1, A::Unchanged,
         true},
        {"HARDLINK", "PROG.EXE", ">>HARD.EXE", "", B::HardLink, 1, A::Unchanged, true},
        {"SYMLINK", "LINK.EXE", ">>PROG.EXE", "", B::Symlink, 1, A::Unchanged, true},
        {"DEVFD", "/dev/stdout", ">>PROG.EXE", "", B::Nothing, 1, A::Unchanged, true},
        // The shell (or DOS) empties the file before the program starts; the
        // program then writes nothing into it.
        {"TRUNCATE", "PROG.EXE", ">PROG.EXE", ">PROG.EXE", B::Nothing, 1, A::Emptied, true},
        // Another file of the same size is not the target.
        {"OTHER", "PROG.EXE", ">>OTHER.EXE", ">>OTHER.EXE", B::OtherFile, 0, A::Patched, false,
         true},
        // The system looks the long name up a folder at a time: it names the
        // target, though the program would never open it.
        {"LONGNAME", LongName("./", 2100), ">>PROG.EXE", ">>PROG.EXE", B::Nothing, 1,
         A::Unchanged, true, false, false, LongName(".\\", 30)},
        // Looked up a folder at a time, a long name from the root folder
        // (through /proc/self/cwd, the folder the program stands in), one
        // through a folder whose name is as long as a part may be, and one
        // whose last part is a symbolic link, which is followed.
        {"LONGABS", "/proc/self/cwd/" + LongName("./", 2100), ">>PROG.EXE", "", B::Nothing, 1,
         A::Unchanged, true},
        {"LONGPART", LongName("./", 2000).substr(0, 4000) + LongPart + "/../PROG.EXE", ">>PROG.EXE",
         "", B::LongFolder, 1, A::Unchanged, true},
        {"LONGLINK", LongName("./", 2100).substr(0, 4200) + "LINK.EXE", ">>PROG.EXE", "",
         B::Symlink, 1, A::Unchanged, true},
        // One device as both the target and the output: not a file, so the
        // program says in its own words that it has the wrong size, and that
        // goes where the output goes.
        {"DEVNULL", "/dev/null", ">/dev/null", ">NUL", B::Nothing, 1, A::Unchanged, false, false,
         false, "NUL", "NUL"},
        // DOS can only compare what it tells of the two files: another file
        // with the target's own size, date and time, as MS-DOS's COPY makes
        // a copy, is taken for it.
        {"SAMEDATE", "PROG.EXE", "", ">>OTHER.EXE", B::OtherFile, 1, A::Unchanged, true, false,
         true},
        // The date counts as much as the time: the same time of day on
        // another day is another file.
        {"OTHERDAY", "PROG.EXE", "", ">>OTHER.EXE", B::OtherFile, 0, A::Patched, false, true,
         false, "", "", true},
    };
}

inline std::vector<Case> ForShell() {
    std::vector<Case> meant;
    for (const Case& c : All())
        if (!c.shell.empty()) meant.push_back(c);
    return meant;
}

inline std::vector<Case> ForDos() {
    std::vector<Case> meant;
    for (const Case& c : All())
        if (!c.dos.empty()) meant.push_back(c);
    return meant;
}

// Lays the target and what the case wants beside it in `folder`.
inline void Lay(const Case& c, const path& folder) {
    const std::string bytes = cases::FixtureBytes(cases::Good);
    support::WriteFile(folder / "PROG.EXE", bytes);
    switch (c.beside) {
        case Beside::Nothing:
            break;
        case Beside::HardLink:
            support::fs::create_hard_link(folder / "PROG.EXE", folder / "HARD.EXE");
            break;
        case Beside::Symlink:
            support::fs::create_symlink("PROG.EXE", folder / "LINK.EXE");
            break;
        case Beside::OtherFile:
            support::WriteFile(folder / "OTHER.EXE", bytes);
            break;
        case Beside::LongFolder:
            support::fs::create_directory(folder / LongPart);
            break;
    }
}

// What the target must hold after the run.
inline std::string Expected(const Case& c) {
    switch (c.after) {
        case After::Patched:
            return cases::PatchedBytes(cases::Good, '{', '}');
        case After::Emptied:
            return "";
        case After::Unchanged:
            break;
    }
    return cases::FixtureBytes(cases::Good);
}

// The console text of a patch, as a file gets it.
inline std::string FullOutput() {
    return cases::Banner() + cases::CurrentListing(cases::Good) + cases::PatchTail('{', '}');
}

// Runs `words` under the POSIX shell with the case's redirections, in
// `options.cwd`.
inline support::RunResult RunInShell(const Case& c, const std::vector<std::string>& words,
                                     const support::RunOptions& options) {
    std::vector<std::string> all = {"/bin/sh", "-c", "exec \"$@\" " + c.shell, "sh"};
    all.insert(all.end(), words.begin(), words.end());
    return support::RunProgram(all, options);
}

// What every program must leave after the case's run, `r`: its exit code,
// the target's bytes, on standard error `line` or nothing, and the console
// text, as this program writes it to a file (`shown`), wherever the case
// sent it.
inline void ExpectNothingButThePatch(const Case& c, const path& folder, const support::RunResult& r,
                                     const std::string& line, const std::string& shown) {
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_TRUE(support::ReadFile(folder / "PROG.EXE") == Expected(c));
    EXPECT_EQ(r.errors, c.refusalLine ? line : "");
    if (c.otherGetsOutput) {
        EXPECT_EQ(support::ReadFile(folder / "OTHER.EXE"),
                  cases::FixtureBytes(cases::Good) + shown);
    }
    if (support::fs::exists(folder / "OUT.TXT")) {
        EXPECT_EQ(support::ReadFile(folder / "OUT.TXT"), shown);
    }
}

// Runs the case with `program` (the words before the file name) in a folder
// of its own, under the POSIX shell, and expects what every program must
// leave, the console text as the host program writes it to a file.
inline void RunAndExpectNothingButThePatch(const Case& c, std::vector<std::string> program) {
    support::Folder folder;
    Lay(c, folder.path());
    support::RunOptions o;
    o.cwd = folder.path();
    program.insert(program.end(), {c.fileName, "123", "125"});
    support::RunResult r = RunInShell(c, program, o);
    ExpectNothingButThePatch(c, folder.path(), r,
                             "lorefix: standard output is the file to be patched\n", FullOutput());
}

}  // namespace redirections
