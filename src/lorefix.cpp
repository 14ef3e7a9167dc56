// LOREFIX: sets the characters that open and close a hypertext link field in
// one build of the Pagelore program file, and its video-mode check.
//
// A run is two phases over a little program-wide state: CheckTarget opens the
// file, tests its size and lists the delimiters; ApplyPatch writes the new
// ones. Every other end of the run happens where it is decided, through
// EndProgram or, for a failed operation, through CheckIo.
#include "lorefix.h"

#include "patch_map.h"
#include "target_file.h"

namespace {

Text FileName;
Text StartArg;
Text EndArg;

// The place of every check, as a report line shows it.
namespace at {
constexpr CheckPlace Banner{0x0001, 0x0001};
constexpr CheckPlace Usage{0x0001, 0x0002};
constexpr CheckPlace NotFound{0x0001, 0x0003};
constexpr CheckPlace SizeQuery{0x0001, 0x0004};
constexpr CheckPlace Unsuitable{0x0001, 0x0005};
constexpr CheckPlace Recompile{0x0001, 0x0006};
constexpr CheckPlace Caption{0x0002, 0x0001};
constexpr CheckPlace ListSeek{0x0002, 0x0002};
constexpr CheckPlace ListRead{0x0002, 0x0003};
constexpr CheckPlace ListShow{0x0002, 0x0004};
constexpr CheckPlace ListEnd{0x0002, 0x0005};
constexpr CheckPlace Refused{0x0003, 0x0001};
constexpr CheckPlace Same{0x0003, 0x0002};
constexpr CheckPlace NotChanged{0x0003, 0x0003};
constexpr CheckPlace PatchSeek{0x0003, 0x0004};
constexpr CheckPlace PatchWrite{0x0003, 0x0005};
constexpr CheckPlace Announce{0x0003, 0x0006};
constexpr CheckPlace VideoSeek{0x0003, 0x0007};
constexpr CheckPlace VideoWrite{0x0003, 0x0008};
constexpr CheckPlace CloseTarget{0x0003, 0x0009};
}  // namespace at

// One output statement of one line, checked at once.
void WriteLine(CheckPlace place, Text a = {}, Text b = {}, Text c = {}) {
    PutText(a);
    PutText(b);
    PutText(c);
    PutLineEnd();
    EndStatement();
    CheckIo(place);
}

Text Cut(Text text, uint32_t length) {
    if (text.length > length) text.length = length;
    return text;
}

// The frame is drawn in code page 437.
constexpr char BannerTop[] =
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xBF";
constexpr char BannerTitle[] = "\xB3 Pagelore Patch Program Version 1.2 - 03 Mar 1989 \xB3";
constexpr char BannerLine[] = "\xB3    Link field delimiters and video mode check    \xB3";
constexpr char BannerBottom[] =
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xD9";
static_assert(sizeof BannerTop - 1 == 52 && sizeof BannerTitle - 1 == 52);
static_assert(sizeof BannerLine - 1 == 52 && sizeof BannerBottom - 1 == 52);

// Both captions are 20 characters, so the two listings stand column by column.
constexpr Text CurrentCaption = Literal("Current delimeters: ");
constexpr Text NewCaption = Literal("    New delimeters: ");
static_assert(CurrentCaption.length == 20 && NewCaption.length == 20);

void ShowBanner() {
    WriteLine(at::Banner, Literal(BannerTop));
    WriteLine(at::Banner, Literal(BannerTitle));
    WriteLine(at::Banner, Literal(BannerLine));
    WriteLine(at::Banner, Literal(BannerBottom));
    WriteLine(at::Banner);
}

[[noreturn]] void ShowUsage() {
    WriteLine(at::Usage, Literal("     Usage: LOREFIX PROGNAME.EXE START END"));
    WriteLine(at::Usage, Literal("     Where START and END are the ASCII values"));
    WriteLine(at::Usage, Literal("     of the characters to be used as hypertext"));
    WriteLine(at::Usage, Literal("     link field delimeters for Pagelore."));
    EndProgram(ExitDone);
}

// Each byte goes to the console as soon as it is read, so a failure shows
// exactly how far the listing got.
void ShowDelimiters(Text caption) {
    PutText(caption);
    EndStatement();
    CheckIo(at::Caption);
    for (int k = 0; k < DelimiterCount; ++k) {
        TargetFile::Seek(DelimiterPosition(k));
        CheckIo(at::ListSeek);
        uint8_t value = TargetFile::ReadByte();
        CheckIo(at::ListRead);
        PutListedByte(value);
        EndStatement();
        CheckIo(at::ListShow);
    }
    PutLineEnd();
    EndStatement();
    CheckIo(at::ListEnd);
}

void CheckTarget(const Arguments& arguments) {
    ShowBanner();
    // A name too long to keep whole is never opened cut short: that could
    // open some other file.
    bool nameWhole = arguments.Word[0].length <= platform::FileNameLimit();
    FileName = Cut(arguments.Word[0], platform::FileNameLimit());
    if (FileName.length == 0) ShowUsage();
    bool opened = false;
    if (nameWhole) {
        TargetFile::Open(FileName);
        opened = TakeIoError() == 0;
    }
    if (!opened) {
        WriteLine(at::NotFound, Literal("File not found: "), FileName);
        EndProgram(ExitNotChanged);
    }
    uint32_t size = TargetFile::Size();
    CheckIo(at::SizeQuery);
    if (size != PatchMap.ExpectedSize) {
        WriteLine(at::Unsuitable, Literal("Internal values unsuitable for configuring "), FileName,
                  Literal("."));
        WriteLine(at::Recompile,
                  Literal("You will need to recompile LOREFIX with updated information."));
        EndProgram(ExitNotChanged);
    }
    ShowDelimiters(CurrentCaption);
    StartArg = arguments.Word[1];
    EndArg = arguments.Word[2];
}

void PatchByte(uint32_t position, uint8_t value, CheckPlace seekAt, CheckPlace writeAt) {
    TargetFile::Seek(position);
    CheckIo(seekAt);
    TargetFile::WriteByte(value);
    CheckIo(writeAt);
}

void ApplyPatch() {
    if (StartArg.length == 0 || EndArg.length == 0) ShowUsage();
    // Both are judged before anything is said, so one refusal covers both.
    uint8_t StartChar = 0;
    uint8_t EndChar = 0;
    bool startAccepted = DelimiterValue(StartArg, &StartChar);
    bool endAccepted = DelimiterValue(EndArg, &EndChar);
    if (!startAccepted || !endAccepted) {
        WriteLine(at::Refused, Literal("The ASCII values for Start and End characters"));
        WriteLine(at::Refused, Literal("must be in the range 1..255"));
        WriteLine(at::NotChanged, Literal("File "), FileName, Literal(" not changed."));
        EndProgram(ExitNotChanged);
    }
    if (StartChar == EndChar) {
        WriteLine(at::Same, Literal("The starting and ending characters may not be the same."));
        WriteLine(at::NotChanged, Literal("File "), FileName, Literal(" not changed."));
        EndProgram(ExitNotChanged);
    }
    for (uint16_t position : PatchMap.StartPositions)
        PatchByte(position, StartChar, at::PatchSeek, at::PatchWrite);
    for (uint16_t position : PatchMap.EndPositions)
        PatchByte(position, EndChar, at::PatchSeek, at::PatchWrite);
    // Read back from the file, so the listing shows what the file now holds.
    ShowDelimiters(NewCaption);
    WriteLine(at::Announce);
    WriteLine(at::Announce, Literal("Patching video mode check so Pagelore works with"));
    WriteLine(at::Announce, Literal("text video modes 0, 1 and 2 as well as 3 and 7."));
    PatchByte(PatchMap.VideoPatchPosition, PatchMap.VideoPatchByte, at::VideoSeek, at::VideoWrite);
    TargetFile::Close();
    CheckIo(at::CloseTarget);
}

bool IsSeparator(char c) { return static_cast<uint8_t>(c) <= 32; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

Arguments SplitCommandLine(Text line) {
    Arguments arguments{};
    uint32_t i = 0;
    for (Text& word : arguments.Word) {
        while (i < line.length && IsSeparator(line.bytes[i])) ++i;
        uint32_t start = i;
        while (i < line.length && !IsSeparator(line.bytes[i])) ++i;
        word = Text{line.bytes + start, i - start};
    }
    return arguments;
}

bool DelimiterValue(Text text, uint8_t* code) {
    uint32_t i = 0;
    while (i < text.length && text.bytes[i] == ' ') ++i;
    bool negative = false;
    if (i < text.length && (text.bytes[i] == '+' || text.bytes[i] == '-')) {
        negative = text.bytes[i] == '-';
        ++i;
    }
    bool hexadecimal = i < text.length && text.bytes[i] == '$';
    if (hexadecimal) ++i;
    if (i == text.length) return false;  // no digits at all

    uint32_t accumulator = 0;
    for (; i < text.length; ++i) {
        if (hexadecimal) {
            int digit = HexDigit(text.bytes[i]);
            if (digit < 0) return false;
            if (accumulator >> 28 != 0) return false;  // a set bit would leave the 32 bits
            accumulator = accumulator << 4 | static_cast<uint32_t>(digit);
        } else {
            char c = text.bytes[i];
            if (c < '0' || c > '9') return false;
            uint32_t digit = static_cast<uint32_t>(c - '0');
            if (accumulator > (0x7FFFFFFFu - digit) / 10) return false;  // past 2^31 - 1
            accumulator = accumulator * 10 + digit;
        }
    }
    if (negative) accumulator = 0u - accumulator;
    int32_t value = static_cast<int32_t>(accumulator);
    if (value < 1 || value > 255) return false;
    *code = static_cast<uint8_t>(value);
    return true;
}

void RunLorefix(const Arguments& arguments) {
    StartUp();
    CheckTarget(arguments);
    ApplyPatch();
    EndProgram(ExitDone);
}
