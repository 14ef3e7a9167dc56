// LOREFIX: sets the characters that open and close a hypertext link field in
// one build of the Pagelore program file, and its video-mode check.
//
// A run is two phases over a little program-wide state: CheckTarget opens the
// file, tests its size and lists the delimiters; ApplyPatch writes the new
// ones. Every other end of the run happens where it is decided, through
// EndProgram or, for a failed operation, through CheckIo.
#include "lorefix.h"

#include "console.h"
#include "patch_map.h"
#include "run_end.h"
#include "target_file.h"

namespace {

Text FileName;
// The command line's own words, which stay where they are for the whole run.
const Text* StartArg;
const Text* EndArg;
uint8_t WholeWords;

// The place of every check, as a report line shows it.
namespace at {
constexpr CheckPlace Banner = Place(1, 0x1);
constexpr CheckPlace Usage = Place(1, 0x2);
constexpr CheckPlace NotFound = Place(1, 0x3);
constexpr CheckPlace SizeQuery = Place(1, 0x4);
constexpr CheckPlace Unsuitable = Place(1, 0x5);
constexpr CheckPlace Recompile = Place(1, 0x6);
constexpr CheckPlace Refused = Place(3, 0x1);
constexpr CheckPlace Same = Place(3, 0x2);
constexpr CheckPlace NotChanged = Place(3, 0x3);
constexpr CheckPlace PatchSeek = Place(3, 0x4);
constexpr CheckPlace PatchWrite = Place(3, 0x5);
constexpr CheckPlace Announce = Place(3, 0x6);
constexpr CheckPlace VideoSeek = Place(3, 0x7);
constexpr CheckPlace VideoWrite = Place(3, 0x8);
constexpr CheckPlace CloseTarget = Place(3, 0x9);
// The two listings check at places of their own, so that a report tells
// which one failed: each at its caption's place and the four after it.
constexpr CheckPlace CurrentListing = Place(2, 0x1);
constexpr CheckPlace NewListing = Place(2, 0xA);
// A listing's last check is four places on, within its segment's digit.
static_assert((NewListing & 15) + 4 < 16);
}  // namespace at

// Each line is one output statement, checked at once. `lines` holds one or
// more lines, each ended by '\n'.
void WriteLines(CheckPlace place, const char* lines) {
    while (*lines != '\0') {
        lines = PutText(lines, '\n');
        PutLineEnd();
        EndStatement();
        CheckIo(place);
    }
}

// One line with the file's name in it.
void WriteNameLine(CheckPlace place, const char* before, const char* after) {
    PutText(before, '\0');
    PutName(FileName);
    PutText(after, '\0');
    PutLineEnd();
    EndStatement();
    CheckIo(place);
}

// The two refusals of standard output.
constexpr char OutputIsTarget[] = "lorefix: standard output is the file to be patched";
constexpr char OutputMayBeTarget[] =
    "lorefix: cannot tell whether standard output is the file to be patched";

// The frame is drawn in code page 437. Both captions are 20 characters, so
// the two listings stand column by column.
constexpr char BannerText[] =
    "\xB3 Pagelore Patch Program Version 1.2 - 03 Mar 1989 \xB3\n"
    "\xB3    Link field delimiters and video mode check    \xB3\n";
static_assert(sizeof BannerText - 1 == 2 * (52 + 1));
constexpr int BannerWidth = 50;
constexpr char CurrentCaption[] = "Current delimeters: ";
constexpr char NewCaption[] = "    New delimeters: ";
static_assert(sizeof CurrentCaption - 1 == 20 && sizeof NewCaption - 1 == 20);

// A line of the frame: a corner, 50 horizontal lines, a corner.
void WriteFrameLine(char left, char right) {
    char line[BannerWidth + 4];
    line[0] = left;
    for (int i = 1; i <= BannerWidth; ++i) line[i] = '\xC4';
    line[BannerWidth + 1] = right;
    line[BannerWidth + 2] = '\n';
    line[BannerWidth + 3] = '\0';
    WriteLines(at::Banner, line);
}

void ShowBanner() {
    WriteFrameLine('\xDA', '\xBF');
    WriteLines(at::Banner, BannerText);
    WriteFrameLine('\xC0', '\xD9');
    WriteLines(at::Banner, "\n");
}

[[noreturn]] void ShowUsage() {
    WriteLines(at::Usage,
               "     Usage: LOREFIX PROGNAME.EXE START END\n"
               "     Where START and END are the ASCII values\n"
               "     of the characters to be used as hypertext\n"
               "     link field delimeters for Pagelore.\n");
    EndProgram(ExitDone);
}

// Each byte goes to the console as soon as it is read, so a failure shows
// exactly how far the listing got.
void ShowDelimiters(const char* caption, CheckPlace at) {
    PutText(caption, '\0');
    EndStatement();
    CheckIo(at);
    for (int k = 0; k < DelimiterCount; ++k) {
        TargetFile::Seek(DelimiterPosition(k));
        CheckIo(at + 1);
        uint8_t value = TargetFile::ReadByte();
        CheckIo(at + 2);
        PutListedByte(value);
        EndStatement();
        CheckIo(at + 3);
    }
    PutLineEnd();
    EndStatement();
    CheckIo(at + 4);
}

void CheckTarget(const Arguments& arguments) {
    // Console text must never be written into the target itself, as it would
    // be with the output redirected to it; this is said before anything else
    // is written, and on standard error, unless that is the target too.
    // Where the system cannot tell, the text could land in the target all the
    // same, so that is refused too.
    using platform::Sameness;
    Sameness output = platform::StandardHandleIs(platform::StandardOutput, arguments.Word[0]);
    if (output != Sameness::Different) {
        if (platform::StandardHandleIs(platform::StandardError, arguments.Word[0]) ==
            Sameness::Different)
            platform::WriteErrorLine(output == Sameness::Same
                                         ? Text{OutputIsTarget, sizeof OutputIsTarget - 1}
                                         : Text{OutputMayBeTarget, sizeof OutputMayBeTarget - 1});
        EndProgram(ExitNotChanged);
    }
    ShowBanner();
    // A name too long to keep whole is never opened cut short, nor one that
    // the system may have cut: that could open some other file.
    WholeWords = arguments.WholeWords;
    FileName = arguments.Word[0];
    if (FileName.length == 0) ShowUsage();
    bool opened = false;
    if (FileName.length > platform::FileNameLimit()) {
        FileName.length = platform::FileNameLimit();  // shown as far as it is kept
    } else if (WholeWords > 0) {
        TargetFile::Open(FileName);
        opened = TakeIoError() == 0;
    }
    if (!opened) {
        WriteNameLine(at::NotFound, "File not found: ", "");
        EndProgram(ExitNotChanged);
    }
    uint32_t size = TargetFile::Size();
    CheckIo(at::SizeQuery);
    if (size != PatchMap.ExpectedSize) {
        WriteNameLine(at::Unsuitable, "Internal values unsuitable for configuring ", ".");
        WriteLines(at::Recompile, "You will need to recompile LOREFIX with updated information.\n");
        EndProgram(ExitNotChanged);
    }
    ShowDelimiters(CurrentCaption, at::CurrentListing);
    StartArg = &arguments.Word[1];
    EndArg = &arguments.Word[2];
}

void PatchByte(uint32_t position, uint8_t value, CheckPlace seekAt, CheckPlace writeAt) {
    TargetFile::Seek(position);
    CheckIo(seekAt);
    TargetFile::WriteByte(value);
    CheckIo(writeAt);
}

void ApplyPatch() {
    // A word the system may have cut, or lost, is refused as a value: a
    // number cut short is another number.
    bool whole = WholeWords == 3;
    if (whole && (StartArg->length == 0 || EndArg->length == 0)) ShowUsage();
    // Both are judged before anything is said, so one refusal covers both.
    uint8_t StartChar = 0;
    uint8_t EndChar = 0;
    if (!whole || !DelimiterValue(*StartArg, &StartChar) || !DelimiterValue(*EndArg, &EndChar)) {
        WriteLines(at::Refused,
                   "The ASCII values for Start and End characters\n"
                   "must be in the range 1..255\n");
        WriteNameLine(at::NotChanged, "File ", " not changed.");
        EndProgram(ExitNotChanged);
    }
    if (StartChar == EndChar) {
        WriteLines(at::Same, "The starting and ending characters may not be the same.\n");
        WriteNameLine(at::NotChanged, "File ", " not changed.");
        EndProgram(ExitNotChanged);
    }
    for (int k = 0; k < DelimiterCount; ++k)
        PatchByte(DelimiterPosition(k), k < 8 ? StartChar : EndChar, at::PatchSeek, at::PatchWrite);
    // Read back from the file, so the listing shows what the file now holds.
    ShowDelimiters(NewCaption, at::NewListing);
    WriteLines(at::Announce,
               "\n"
               "Patching video mode check so Pagelore works with\n"
               "text video modes 0, 1 and 2 as well as 3 and 7.\n");
    PatchByte(PatchMap.VideoPatchPosition, PatchMap.VideoPatchByte, at::VideoSeek, at::VideoWrite);
    TargetFile::Close();
    CheckIo(at::CloseTarget);
}

bool IsSeparator(char c) { return static_cast<uint8_t>(c) <= 32; }

// The value of a decimal or hexadecimal digit in either case; 16 for any
// other character.
uint8_t DigitValue(char c) {
    uint8_t digit = static_cast<uint8_t>(c - '0');
    if (digit <= 9) return digit;
    digit = static_cast<uint8_t>((c | 0x20) - 'a');
    return digit <= 5 ? static_cast<uint8_t>(digit + 10) : 16;
}

}  // namespace

Arguments SplitCommandLine(Text line, bool mayBeCut) {
    Arguments arguments;  // every word is set below
    uint32_t i = 0;
    for (uint8_t k = 0; k < 3; ++k) {
        while (i < line.length && IsSeparator(line.bytes[i])) ++i;
        uint32_t start = i;
        while (i < line.length && !IsSeparator(line.bytes[i])) ++i;
        arguments.Word[k] = Text{line.bytes + start, i - start};
        // Only a separator after it shows that the cut did not touch it.
        if (mayBeCut && i == line.length && arguments.WholeWords == 3) arguments.WholeWords = k;
    }
    return arguments;
}

bool DelimiterValue(Text text, uint8_t* code) {
    const char* p = text.bytes;
    const char* end = p + text.length;
    while (p != end && *p == ' ') ++p;
    bool negative = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-')) ++p;
    bool hexadecimal = p != end && *p == '$';
    if (hexadecimal) ++p;
    if (p == end) return false;  // no digits at all

    // Hexadecimal stops where a set bit would leave the 32 bits, and a
    // negative number then wraps round in them (-$FFFFFF83 is 125). Decimal
    // stops past 2^31 - 1; as no decimal number past 255 is ever accepted,
    // nor a negative one (none can wrap round into 1 to 255 from below
    // 2^32 - 255), it may stop at the same point as hexadecimal, and never
    // overflows before it does.
    const uint8_t base = hexadecimal ? 16 : 10;
    uint32_t accumulator = 0;
    for (; p != end; ++p) {
        uint8_t digit = DigitValue(*p);
        if (digit >= base || accumulator >> 28 != 0) return false;
        accumulator = accumulator * base + digit;
    }
    if (negative) accumulator = 0u - accumulator;
    if (accumulator - 1 > 254) return false;  // only 1 to 255
    *code = static_cast<uint8_t>(accumulator);
    return true;
}

void RunLorefix(const Arguments& arguments) {
    StartUp();
    CheckTarget(arguments);
    ApplyPatch();
    EndProgram(ExitDone);
}
