#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "cp437.h"
#include "long_name.h"
#include "lorefix.h"
#include "unopened_name.h"
#include "wtf8.h"

namespace {

Text T(const std::string& s) { return Text{s.data(), static_cast<uint32_t>(s.size())}; }

std::string S(Text t) { return std::string(t.bytes, t.length); }

struct ValueCase {
    const char* text;
    int value;  // 0: refused
};

TEST(DelimiterValue, AcceptsAndRefusesByTheRule) {
    // Related texts share a row.
    // clang-format off
    const ValueCase table[] = {
        {"65", 65}, {"+65", 65}, {"00065", 65}, {"   65", 65},
        {"$41", 65}, {"$0041", 65}, {"$000000041", 65}, {"+$41", 65},
        {"$ff", 255}, {"$FF", 255}, {"$fF", 255}, {"255", 255}, {"1", 1},
        {"-$FFFFFFFF", 1}, {"-$FFFFFF01", 255}, {"-$ffffff83", 125},
        {"0", 0}, {"+0", 0}, {"-0", 0}, {"$0", 0},
        {"256", 0}, {"300", 0}, {"1000", 0}, {"$100", 0},
        {"-1", 0}, {"-65", 0}, {"-255", 0}, {"$FFFFFFFF", 0},
        {"2147483647", 0}, {"2147483648", 0}, {"99999999999999999999", 0},
        {"$100000000", 0},
        // Where an overflow test that is missing would wrap round to 65.
        {"4294967361", 0}, {"$100000041", 0}, {"-4294967231", 0},
        {"", 0}, {"   ", 0}, {"+", 0}, {"-", 0}, {"$", 0}, {"+$", 0}, {"-$", 0},
        {"++1", 0}, {"+-1", 0}, {"$-1", 0}, {"$+1", 0}, {"- 1", 0}, {"65 ", 0},
        {"0x41", 0}, {"6a", 0}, {"65.", 0}, {"1e2", 0}, {"A", 0}, {"$G", 0}, {"\t65", 0},
    };
    // clang-format on
    for (const ValueCase& c : table) {
        uint8_t code = 0;
        bool accepted = DelimiterValue(T(c.text), &code);
        EXPECT_EQ(accepted, c.value != 0) << '"' << c.text << '"';
        if (accepted) {
            EXPECT_EQ(code, c.value) << '"' << c.text << '"';
        }
    }
}

TEST(DelimiterValue, LeavesTheCodeAloneWhenRefused) {
    uint8_t code = 42;
    EXPECT_FALSE(DelimiterValue(T("256"), &code));
    EXPECT_EQ(code, 42);
}

TEST(SplitCommandLine, WordsAreRunsAbove32) {
    struct {
        std::string line;
        std::string words[3];
    } table[] = {
        {"", {"", "", ""}},
        {"   \t ", {"", "", ""}},
        {"PROG.EXE 123 125", {"PROG.EXE", "123", "125"}},
        {" \tPROG.EXE\t\t123  \x01 125 more words\r", {"PROG.EXE", "123", "125"}},
        {"PROG.EXE 123", {"PROG.EXE", "123", ""}},
        {std::string("A\0B", 3), {"A", "B", ""}},
        {"\"two words\" x", {"\"two", "words\"", "x"}},
        {"a\xB3\xFF b", {"a\xB3\xFF", "b", ""}},
        // The boundary: 32 separates, 33 belongs to a word.
        {"!a! !", {"!a!", "!", ""}},
        {"\x1F\x20\x21", {"!", "", ""}},
    };
    for (const auto& c : table) {
        Arguments a = SplitCommandLine(T(c.line), false);
        for (int n = 0; n < 3; ++n) EXPECT_EQ(S(a.Word[n]), c.words[n]) << c.line << " word " << n;
    }
}

std::string Utf8(uint16_t codePoint) {
    uint8_t out[3];
    uint8_t n = EncodeUtf8(codePoint, out);
    return std::string(reinterpret_cast<char*>(out), n);
}

// The upper half must agree with the C library's own code page 437.
TEST(Cp437, UpperHalfAgreesWithIconv) {
    iconv_t cd = iconv_open("UTF-8", "CP437");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int b = 128; b < 256; ++b) {
        char in = static_cast<char>(b);
        char out[8] = {};
        char* inp = &in;
        char* outp = out;
        size_t inLeft = 1, outLeft = sizeof out;
        ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<size_t>(-1));
        EXPECT_EQ(Utf8(Cp437Glyph(static_cast<uint8_t>(b))), std::string(out, outp)) << b;
    }
    iconv_close(cd);
}

// Each control code's picture, against the standard code page 437 graphics
// as a DOS screen draws them (written out here, not taken from the program).
TEST(Cp437, ControlCodesShowAsTheScreenShowsThem) {
    const char* const pictures[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
                                      "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
                                      "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
    for (int b = 0; b < 32; ++b)
        EXPECT_EQ(Utf8(Cp437Glyph(static_cast<uint8_t>(b))), pictures[b]) << b;
    EXPECT_EQ(Utf8(Cp437Glyph(127)), "⌂");
    EXPECT_EQ(Utf8(Cp437Glyph('{')), "{");
}

// Windows names travel as WTF-8 and must come back unit for unit, lone
// surrogates included; a character cut off at the end of a write waits.
TEST(Wtf8, NamesComeBackWhole) {
    const std::vector<std::vector<wchar_t>> names = {
        {L'P', L'.', L'E'}, {0xC9, 0x20AC}, {0xD83D, 0xDE00}, {0xD800, L'x'}, {L'x', 0xDFFF}};
    for (const auto& name : names) {
        char bytes[32];
        uint32_t n =
            EncodeWtf8(name.data(), static_cast<uint32_t>(name.size()), bytes, sizeof bytes);
        wchar_t back[32];
        uint32_t used = 0;
        uint32_t units = DecodeWtf8(reinterpret_cast<const uint8_t*>(bytes), n, back, 32, &used);
        EXPECT_EQ(used, n);
        EXPECT_EQ(std::vector<wchar_t>(back, back + units), name);
    }
    const uint8_t cut[] = {'a', 0xE2, 0x94};  // "a" and the start of U+2500
    wchar_t out[4];
    uint32_t used = 0;
    EXPECT_EQ(DecodeWtf8(cut, 3, out, 4, &used), 1u);
    EXPECT_EQ(used, 1u);
    const uint8_t stray[] = {0xB3, 'b'};  // no sequence: shown as code page 437 would
    EXPECT_EQ(DecodeWtf8(stray, 2, out, 4, &used), 2u);
    EXPECT_EQ(out[0], 0x2502);
}

// A long Windows name in its \\?\ form: made whole as Windows makes it.
struct LongCase {
    const wchar_t* name;
    const wchar_t* folder;
    const wchar_t* form;
};

TEST(LongForm, MakesTheNameWholeThenMarksIt) {
    const LongCase all[] = {
        // relative, with . and ..; never above the root
        {L"a\\b.exe", L"C:\\work", L"\\\\?\\C:\\work\\a\\b.exe"},
        {L"..\\x\\.\\y.exe", L"C:\\work\\sub", L"\\\\?\\C:\\work\\x\\y.exe"},
        {L"..\\..\\..\\p", L"C:\\a", L"\\\\?\\C:\\p"},
        {L"a/b//c", L"c:\\w", L"\\\\?\\C:\\w\\a\\b\\c"},
        // from the root of the folder's drive or share
        {L"\\p.exe", L"C:\\work", L"\\\\?\\C:\\p.exe"},
        {L"\\p.exe", L"\\\\srv\\share\\dir", L"\\\\?\\UNC\\srv\\share\\p.exe"},
        {L"p.exe", L"\\\\srv\\share\\dir", L"\\\\?\\UNC\\srv\\share\\dir\\p.exe"},
        // drive-relative: from the folder on that drive, else from its root
        {L"c:p.exe", L"C:\\work", L"\\\\?\\C:\\work\\p.exe"},
        {L"D:p.exe", L"C:\\work", L"\\\\?\\D:\\p.exe"},
        {L"D:", L"C:\\work", L"\\\\?\\D:\\"},
        // absolute and UNC names; the folder plays no part
        {L"E:\\x\\..\\p.exe", L"C:\\work", L"\\\\?\\E:\\p.exe"},
        {L"\\\\srv\\share\\d\\p.exe", L"C:\\work", L"\\\\?\\UNC\\srv\\share\\d\\p.exe"},
        {L"//srv/share/p", L"C:\\work", L"\\\\?\\UNC\\srv\\share\\p"},
        // already literal, or a device
        {L"\\\\?\\C:\\x\\..\\y.", L"C:\\work", L"\\\\?\\C:\\x\\..\\y."},
        {L"\\\\.\\COM1", L"C:\\work", L"\\\\.\\COM1"},
        // trailing periods and blanks, as Windows drops them
        {L"PROG.EXE.", L"C:\\w", L"\\\\?\\C:\\w\\PROG.EXE"},
        {L"PROG.EXE . .", L"C:\\w", L"\\\\?\\C:\\w\\PROG.EXE"},
        {L"dir.\\p", L"C:\\w", L"\\\\?\\C:\\w\\dir\\p"},
        {L"a..\\p", L"C:\\w", L"\\\\?\\C:\\w\\a..\\p"},
        {L"dir. \\", L"C:\\w", L"\\\\?\\C:\\w\\dir. "},
        // at the edges of a root: a share's root is never left, nor a drive's
        {L"..\\..\\p", L"\\\\srv\\share\\d", L"\\\\?\\UNC\\srv\\share\\p"},
        {L"\\\\srv\\share\\..\\p", L"C:\\work", L"\\\\?\\UNC\\srv\\share\\p"},
        {L"X:\\..\\..", L"C:\\work", L"\\\\?\\X:\\"},
        {L"X:\\", L"C:\\work", L"\\\\?\\X:\\"},
        {L"X:/", L"C:\\work", L"\\\\?\\X:\\"},
        {L"X:/a/b", L"C:\\work", L"\\\\?\\X:\\a\\b"},
        // On the current folder's own drive too, a forward slash after the
        // colon makes the name full, not one relative to that folder.
        {L"C:/p.exe", L"C:\\work", L"\\\\?\\C:\\p.exe"},
        {L"c:/x/../p", L"C:\\work", L"\\\\?\\C:\\p"},
    };
    for (const LongCase& c : all) {
        wchar_t out[64];
        const std::wstring name = c.name, folder = c.folder;
        uint32_t n = LongForm(name.data(), static_cast<uint32_t>(name.size()), folder.data(),
                              static_cast<uint32_t>(folder.size()), out, 64);
        EXPECT_EQ(std::wstring(out, n), c.form) << std::string(name.begin(), name.end());
        EXPECT_EQ(out[n], L'\0');
    }
    wchar_t small[8];
    EXPECT_EQ(LongForm(L"abcdef", 6, L"C:\\w", 4, small, 8), 0u) << "does not fit";
    // A form that fills the room to the last unit, its terminating zero
    // included, fits; one unit less does not.
    wchar_t exact[12];  // 11 units, \\?\C:\w\ab, and the zero
    EXPECT_EQ(LongForm(L"ab", 2, L"C:\\w", 4, exact, 12), 11u);
    EXPECT_EQ(std::wstring(exact, 11), L"\\\\?\\C:\\w\\ab");
    EXPECT_EQ(LongForm(L"ab", 2, L"C:\\w", 4, exact, 11), 0u);
    EXPECT_TRUE(IsDriveRelative(L"D:p", 3));
    EXPECT_FALSE(IsDriveRelative(L"D:\\p", 4));
    EXPECT_FALSE(IsDriveRelative(L"p", 1));
}

}  // namespace

// Windows' device names: CON, PRN, AUX and NUL, COM1 to COM9 and LPT1 to
// LPT9, in any case, with any extension, as the last part of a name; COM0,
// LPT0 and longer names are no devices.
TEST(WindowsNames, DeviceNames) {
    const struct {
        std::wstring name;
        bool device;
    } rows[] = {
        {L"CON", true}, {L"prn", true}, {L"Aux.txt", true}, {L"NUL.EXE", true},
        {L"COM1", true}, {L"com9.TXT", true}, {L"Com5.exe.bak", true}, {L"LPT1", true},
        {L"lpt9.dat", true}, {L"C:\\DIR\\COM3.TXT", true}, {L"D:LPT2", true}, {L"a/b/nul", true},
        {L"COM1 .TXT", true},
        {L"COM0", false}, {L"LPT0.TXT", false}, {L"COM10", false}, {L"CONSOLE.EXE", false},
        {L"NULL", false}, {L"COM", false}, {L"COM1X", false}, {L"PROG.EXE", false},
        {L"CON\\PROG.EXE", false}, {L"XCOM1", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(NamesDevice(row.name.c_str(), static_cast<uint32_t>(row.name.size())), row.device)
            << std::string(row.name.begin(), row.name.end());
}

// Where the name did not open for the comparison: it names no file of the
// handle's where it names nothing (not there, an invalid name, one Windows
// cannot take at all) or a device; any other failure cannot tell.
TEST(WindowsNames, AnswerForAnUnopenedName) {
    using platform::Sameness;
    const std::wstring file = L"PROG.EXE";
    const std::wstring device = L"COM1.TXT";
    const struct {
        bool taken;
        uint32_t error;
        const std::wstring* name;
        Sameness answer;
    } rows[] = {
        {true, 2, &file, Sameness::Different},     // file not found
        {true, 3, &file, Sameness::Different},     // path not found
        {true, 123, &file, Sameness::Different},   // an invalid name
        {true, 161, &file, Sameness::Different},   // a bad path name
        {true, 6, &file, Sameness::Different},     // Wine's CON without a console
        {false, 0, &file, Sameness::Different},    // no name Windows takes
        {true, 5, &file, Sameness::Unknown},       // access denied
        {true, 32, &file, Sameness::Unknown},      // a sharing violation
        {true, 1784, &file, Sameness::Unknown},    // anything else
        {true, 5, &device, Sameness::Different},   // a device refused: no file
    };
    for (const auto& row : rows)
        EXPECT_EQ(AnswerForUnopenedName(row.taken, row.error, row.name->c_str(),
                                        static_cast<uint32_t>(row.name->size())),
                  row.answer)
            << row.error;
}
