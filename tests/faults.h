// Faults that the host program (under strace) and LOREFIX.COM (under the
// DOS injector) are both put through, each with the one outcome it must
// have on every system: the output, the exit code and the target left.
#pragma once

#include <string>
#include <vector>

#include "cases.h"

namespace faults {

// The operation of a patch run that the fault strikes; the k-th of its kind,
// counted from 1 (0: the last).
enum class Operation {
    SizeMove,     // the three moves that find the size
    ListSeek,     // a seek of the current listing
    ListRead,     // a read of the current listing
    PatchSeek,    // a seek before a delimiter write
    TargetWrite,  // the 16 delimiter writes, then the video-mode byte
    NewListRead,  // a read of the new listing
    Close,
    ConsoleWrite,  // a write of held-back text to standard output, a file
};

enum class Action {
    Error,      // the operation fails with `number`
    Short,      // a read or write moves nothing
    Interrupt,  // a keyboard interrupt arrives at the operation
};

struct Fault {
    std::string name;
    std::vector<std::string> arguments;
    Operation at;
    int k;
    Action action;
    int number;  // for Error: the program's error number
    int exitCode;
    std::string output;
    int written;  // delimiters that hold the new characters (16 and more: all)
    bool videoWritten = false;
};

inline void PrintTo(const Fault& f, std::ostream* out) { *out << f.name; }

inline std::string Report(const std::string& number, const std::string& place) {
    return "Runtime error " + number + " at " + place + ".\r\n";
}

// The target after the first `count` of the sixteen writes, in visiting order.
inline std::string PartlyPatched(int count, bool video) {
    std::string bytes = cases::FixtureBytes(cases::Good);
    for (int k = 0; k < count && k < 16; ++k)
        bytes[k < 8 ? cases::StartPositions[k] : cases::EndPositions[k - 8]] = k < 8 ? '{' : '}';
    if (video) bytes[cases::VideoPosition] = static_cast<char>(cases::VideoByte);
    return bytes;
}

inline const std::string B = cases::Banner();
inline const std::string Current = "Current delimeters: ";
inline const std::string Listing = cases::CurrentListing(cases::Good);
inline const std::string Full = B + Listing + cases::PatchTail('{', '}');
inline const std::vector<std::string> Patch = {"PROG.EXE", "123", "125"};
inline const std::string ListOnlyText = B + Listing + cases::Usage();
// Held back in 128-byte pieces, the last one written in the closing steps.
inline const std::string AllButLastPiece = ListOnlyText.substr(0, ListOnlyText.size() / 128 * 128);

inline std::vector<Fault> Shared() {
    using O = Operation;
    using A = Action;
    return {
        {"SizeFails", Patch, O::SizeMove, 1, A::Error, 162, 162, B + Report("162", "0001:0004"), 0},
        {"ListingSeekFails", Patch, O::ListSeek, 4, A::Error, 6, 6,
         B + Current + "\xAE\xAE\xAE" + Report("006", "0002:0002"), 0},
        {"ListingReadFails", Patch, O::ListRead, 5, A::Error, 5, 5,
         B + Current + "\xAE\xAE\xAE\xAE" + Report("005", "0002:0003"), 0},
        {"ReadAtEndOfFile", Patch, O::ListRead, 1, A::Short, 0, 100,
         B + Current + Report("100", "0002:0003"), 0},
        // Ends before the 8th byte is shown.
        {"InterruptWhileListing", Patch, O::ListRead, 8, A::Interrupt, 0, 255,
         B + Current + std::string(7, '\xAE'), 0},
        // A file that takes nothing is full; the first piece is lost with it.
        {"FileWriteShort", Patch, O::ConsoleWrite, 1, A::Short, 0, 101, Report("101", "0001:0001"),
         0},
        // The interrupt waits for the write-out under way, so nothing goes
        // out twice.
        {"InterruptDuringWriteOut", Patch, O::ConsoleWrite, 1, A::Interrupt, 0, 255,
         Full.substr(0, 128), 0},
        // Once the run is ending, an interrupt changes nothing.
        {"InterruptInClosingWriteOut", Patch, O::ConsoleWrite, 0, A::Interrupt, 0, 0, Full, 16,
         true},
        {"OnlyClosingWriteFails",
         {"PROG.EXE"},
         O::ConsoleWrite,
         0,
         A::Error,
         5,
         0,
         AllButLastPiece,
         0},
        {"PatchSeekFails", Patch, O::PatchSeek, 6, A::Error, 162, 162,
         B + Listing + Report("162", "0003:0004"), 5},
        {"PatchWriteFails", Patch, O::TargetWrite, 10, A::Error, 162, 162,
         B + Listing + Report("162", "0003:0005"), 9},
        {"PatchWriteShort", Patch, O::TargetWrite, 3, A::Short, 0, 101,
         B + Listing + Report("101", "0003:0005"), 2},
        {"NewListingReadFails", Patch, O::NewListRead, 3, A::Error, 162, 162,
         B + Listing + "    New delimeters: {{" + Report("162", "0002:000C"), 16},
        {"VideoWriteFails", Patch, O::TargetWrite, 17, A::Error, 150, 150,
         Full + Report("150", "0003:0008"), 16},
        {"CloseFails", Patch, O::Close, 0, A::Error, 6, 6, Full + Report("006", "0003:0009"), 16,
         true},
    };
}

}  // namespace faults
