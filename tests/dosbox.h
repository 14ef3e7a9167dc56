// Running batches of DOS commands in DOSBox, headless, in one start.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "support.h"

namespace dosbox {

using namespace support;

inline const std::string Binary = DOSBOX_BINARY;

inline std::string Dos(const std::string& text) {  // DOS wants CR LF
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Writes the exit code of the program just run to EL.TXT. The redirection of
// an IF line is made even when its condition is false, so each level jumps
// to a line of its own.
inline std::string ErrorLevelLadder() {
    std::string bat = "@ECHO OFF\n";
    for (int level = 255; level >= 1; --level)
        bat += "IF ERRORLEVEL " + std::to_string(level) + " GOTO L" + std::to_string(level) + "\n";
    bat += "ECHO 0>EL.TXT\nGOTO END\n";
    for (int level = 255; level >= 1; --level)
        bat += ":L" + std::to_string(level) + "\nECHO " + std::to_string(level) +
               ">EL.TXT\nGOTO END\n";
    return bat + ":END\n";
}

// A target file as a DOS user has it: dated long before the run. DOS knows
// a file's date and time to two seconds, and LOREFIX.COM takes a file on the
// same drive with the same size, date and time as standard output for the
// output itself; a fixture written now would share them with an empty
// output file made in the same two seconds.
inline void WriteTarget(const fs::path& path, const std::string& bytes) {
    WriteFile(path, bytes);
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
}

// A folder inside the one mounted as C:, mounted as a drive of its own too,
// with the mount command's options (-t cdrom: a read-only drive).
struct Mount {
    char drive;
    std::string inside;
    std::string options = "";
};

// Starts DOSBox, headless, with `autoexec` as what it runs at its start, as
// typed at its prompt; EL.BAT lies in `folder`.
inline RunResult RunAutoexec(const Folder& folder, const std::string& autoexec) {
    WriteFile(folder / "EL.BAT", Dos(ErrorLevelLadder()));
    WriteFile(folder / "DOSBOX.CNF", "[cpu]\ncycles=max\n[autoexec]\n" + autoexec);
    RunOptions options;
    options.cwd = folder.path();
    options.environment = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                           "HOME=" + folder.path().string(), "PATH=/usr/bin:/bin"};
    options.prefix = {"/usr/bin/timeout", "300"};
    return RunProgram({Binary, "-conf", (folder / "DOSBOX.CNF").string()}, options);
}

// Mounts `folder` as C:, with EL.BAT in it, and each of `more` as a drive of
// its own, and runs `batch` on C:.
inline RunResult Run(const Folder& folder, const std::string& batch, const std::vector<Mount>& more = {}) {
    WriteFile(folder / "RUN.BAT", Dos("@ECHO OFF\n" + batch + "EXIT\n"));
    std::string mounts = "mount c \"" + folder.path().string() + "\"\n";
    for (const Mount& m : more)
        mounts += std::string("mount ") + m.drive + " \"" + (folder / m.inside).string() + "\"" +
                  (m.options.empty() ? "" : " " + m.options) + "\n";
    return RunAutoexec(folder, mounts + "c:\ncall RUN.BAT\nexit\n");
}

// The exit code that EL.BAT wrote in `dir`, -1 when the program did not end
// into the batch.
inline int ErrorLevel(const fs::path& dir) {
    if (!fs::exists(dir / "EL.TXT")) return -1;
    return std::atoi(ReadFile(dir / "EL.TXT").c_str());
}

}  // namespace dosbox
