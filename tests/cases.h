// The end-to-end cases: what a run is given and what it must leave behind.
// The host tests and the DOS tests both run every case that is meant for them
// from this one table.
#pragma once

#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

namespace cases {

// The known build, written out again here rather than taken from the
// program, so that a changed value in the program fails the tests.
constexpr uint32_t GoodSize = 17903;
constexpr uint32_t StartPositions[8] = {2627, 4206, 4824, 4918, 5334, 5849, 5949, 7263};
constexpr uint32_t EndPositions[8] = {2589, 4176, 4846, 4896, 5346, 5858, 5958, 7304};
constexpr uint32_t VideoPosition = 10587;
constexpr uint8_t VideoByte = 0x7E;

// A target file as a test lays it down: a fixed pattern of the given size,
// with the delimiter and video-mode bytes set where they fit.
struct Fixture {
    bool present = true;
    uint32_t size = GoodSize;
    uint8_t start = 0xAE;  // «
    uint8_t end = 0xAF;    // »
    uint8_t video = 0x11;
    // Each position a byte of its own: start + k at the k-th start position,
    // end + k at the k-th end position, so that a listing's order shows.
    bool stepped = false;
};

inline const Fixture NoFile{false};
inline const Fixture Good{};
inline const Fixture Patched{true, GoodSize, '{', '}', VideoByte};
inline const Fixture Stepped{true, GoodSize, 'A', 'a', 0x11, true};  // ABCDEFGH, abcdefgh

inline std::string FixtureBytes(const Fixture& f) {
    std::string bytes(f.size, '\0');
    for (uint32_t i = 0; i < f.size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    auto set = [&](uint32_t position, uint8_t value) {
        if (position < f.size) bytes[position] = static_cast<char>(value);
    };
    const int step = f.stepped ? 1 : 0;
    for (int k = 0; k < 8; ++k) {
        set(StartPositions[k], static_cast<uint8_t>(f.start + step * k));
        set(EndPositions[k], static_cast<uint8_t>(f.end + step * k));
    }
    set(VideoPosition, f.video);
    return bytes;
}

// What the target holds after a complete patch with these characters.
inline std::string PatchedBytes(const Fixture& f, uint8_t start, uint8_t end) {
    std::string bytes = FixtureBytes(f);
    for (uint32_t p : StartPositions) bytes[p] = static_cast<char>(start);
    for (uint32_t p : EndPositions) bytes[p] = static_cast<char>(end);
    bytes[VideoPosition] = static_cast<char>(VideoByte);
    return bytes;
}

// The console texts, as the program writes them to a file.
inline std::string Line(const std::string& text = "") { return text + "\r\n"; }

inline std::string Banner() {
    const std::string bar(50, '\xC4');
    return Line("\xDA" + bar + "\xBF") +
           Line("\xB3 Pagelore Patch Program Version 1.2 - 03 Mar 1989 \xB3") +
           Line("\xB3    Link field delimiters and video mode check    \xB3") +
           Line("\xC0" + bar + "\xD9") + Line();
}

inline std::string Usage() {
    return Line("     Usage: LOREFIX PROGNAME.EXE START END") +
           Line("     Where START and END are the ASCII values") +
           Line("     of the characters to be used as hypertext") +
           Line("     link field delimeters for Pagelore.");
}

inline std::string Delimiters(uint8_t start, uint8_t end) {
    return std::string(8, static_cast<char>(start)) + std::string(8, static_cast<char>(end));
}

inline std::string CurrentListing(const Fixture& f) {
    return Line("Current delimeters: " + Delimiters(f.start, f.end));
}

inline std::string NotFound(const std::string& name) { return Line("File not found: " + name); }

inline std::string WrongSize(const std::string& name) {
    return Line("Internal values unsuitable for configuring " + name + ".") +
           Line("You will need to recompile LOREFIX with updated information.");
}

inline std::string Refused(const std::string& name) {
    return Line("The ASCII values for Start and End characters") +
           Line("must be in the range 1..255") + Line("File " + name + " not changed.");
}

inline std::string Same(const std::string& name) {
    return Line("The starting and ending characters may not be the same.") +
           Line("File " + name + " not changed.");
}

inline std::string PatchTail(uint8_t start, uint8_t end) {
    return Line("    New delimeters: " + Delimiters(start, end)) + Line() +
           Line("Patching video mode check so Pagelore works with") +
           Line("text video modes 0, 1 and 2 as well as 3 and 7.");
}

enum Where { Host = 1, Dos = 2, Both = 3 };

struct Case {
    std::string name;         // also names the case's folder; short for DOS
    std::string commandLine;  // what follows the program's name, as typed
    Fixture fixture;
    std::string output;  // expected standard output
    int exitCode;
    bool patched = false;  // else the target must be unchanged
    uint8_t start = 0;
    uint8_t end = 0;
    Where where = Both;
    std::string dosOutput = {};  // where DOS's shorter names make the output differ
    bool outputToNull = false;   // standard output goes to the null device
    std::string fixtureName = "PROG.EXE";
};

// Test names and failure messages show a case by its name.
inline void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

inline std::string Repeat(const std::string& s, int n) {
    std::string out;
    while (n-- > 0) out += s;
    return out;
}

// A first word of 66 characters whose first 65 name the target itself:
// opening the name cut short would open the file.
// The case runs in C:\TOOLONG under DOS.
inline const std::string DosLongName = "C:\\TOOLONG\\" + Repeat(".\\", 23) + "PROG.EXE" + "1";

// The command line as a POSIX shell would hand it to the host program.
inline std::vector<std::string> ShellWords(const std::string& commandLine) {
    std::vector<std::string> words;
    std::string word;
    for (char c : commandLine + " ") {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

inline std::vector<Case> All() {
    const std::string B = Banner();
    const std::string current = CurrentListing(Good);
    std::vector<Case> all = {
        {"NOARGS", "", NoFile, B + Usage(), 0},
        {"MISSING", "NOFILE.EXE 123 125", NoFile, B + NotFound("NOFILE.EXE"), 1},
        // There are no options: the first word is a file's name.
        {"HELP", "--help", NoFile, B + NotFound("--help"), 1},
        {"SHORT", "PROG.EXE 123 125", Fixture{true, GoodSize - 1}, B + WrongSize("PROG.EXE"), 1},
        {"LONG", "PROG.EXE 123 125", Fixture{true, GoodSize + 1}, B + WrongSize("PROG.EXE"), 1},
        {"EMPTY", "PROG.EXE 123 125", Fixture{true, 0}, B + WrongSize("PROG.EXE"), 1},
        // Agrees with the expected size in its low 16 bits only.
        {"WRAP16", "PROG.EXE 123 125", Fixture{true, GoodSize + 65536}, B + WrongSize("PROG.EXE"),
         1},
        {"LISTONLY", "PROG.EXE", Good, B + current + Usage(), 0},
        {"NOEND", "PROG.EXE 123", Good, B + current + Usage(), 0},
        // A START that would be refused is not judged while END is missing.
        {"ZEROONLY", "PROG.EXE 0", Good, B + current + Usage(), 0},
        // Both listings visit the start positions 1 to 8, then the end ones.
        {"ORDER", "PROG.EXE 123 125", Stepped,
         B + Line("Current delimeters: ABCDEFGHabcdefgh") + PatchTail('{', '}'), 0, true, '{', '}'},
        {"PATCH", "PROG.EXE 123 125", Good, B + current + PatchTail('{', '}'), 0, true, '{', '}'},
        {"AGAIN", "PROG.EXE 60 62", Patched, B + CurrentListing(Patched) + PatchTail('<', '>'), 0,
         true, '<', '>'},
        {"BADSTART", "PROG.EXE 0 125", Good, B + current + Refused("PROG.EXE"), 1},
        {"BADEND", "PROG.EXE 123 256", Good, B + current + Refused("PROG.EXE"), 1},
        {"BADBOTH", "PROG.EXE x $G", Good, B + current + Refused("PROG.EXE"), 1},
        // Acceptance is judged before equality.
        {"ZEROS", "PROG.EXE 0 0", Good, B + current + Refused("PROG.EXE"), 1},
        {"BIGS", "PROG.EXE 300 300", Good, B + current + Refused("PROG.EXE"), 1},
        // Values are compared, not texts.
        {"EQUAL", "PROG.EXE 65 $41", Good, B + current + Same("PROG.EXE"), 1},
        {"SPACING", "  PROG.EXE\t\t123    125 \t extra words", Good,
         B + current + PatchTail('{', '}'), 0, true, '{', '}'},
        {"CONTROL", "PROG.EXE 7 200", Good, B + current + PatchTail(7, 200), 0, true, 7, 200},
        {"CTLLIST", "PROG.EXE", Fixture{true, GoodSize, 7, 13},
         B + CurrentListing({true, GoodSize, 7, 13}) + Usage(), 0},
        {"SIGNHEX", "PROG.EXE +$7b -$FFFFFF83", Good, B + current + PatchTail('{', '}'), 0, true,
         '{', '}'},
        {"TOOLONG", DosLongName + " 123 125", Good, B + NotFound(DosLongName), 1, false, 0, 0, Both,
         B + NotFound(DosLongName.substr(0, 65))},
        {"TONULL", "PROG.EXE 123 125", Good, "", 0, true, '{', '}', Both, {}, true},
        // A folder does not open for writing; under DOS, where the output is
        // a file, the check must know that a folder is no output.
        {"FOLDER", ". 65 66", NoFile, B + NotFound("."), 1, false, 0, 0, Dos},
    };
    return all;
}

// The cases of the table meant for one system.
inline std::vector<Case> For(Where where) {
    std::vector<Case> meant;
    for (const Case& c : All())
        if (c.where & where) meant.push_back(c);
    return meant;
}

}  // namespace cases
