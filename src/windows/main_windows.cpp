// The Windows entry: the command line split by the Windows convention
// (quotes group a name with blanks), each word as WTF-8.
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include "platform.h"
#include "wtf8.h"

namespace {
// A command line has at most 32767 units, each at most 3 bytes here.
char WordBytes[3 * 32768];
}  // namespace

int main() {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    Arguments arguments{};
    uint32_t used = 0;
    for (int n = 0; words != nullptr && n < 3 && n + 1 < count; ++n) {
        const wchar_t* word = words[n + 1];
        const uint32_t units = static_cast<uint32_t>(lstrlenW(word));
        const uint32_t length = EncodeWtf8(word, units, WordBytes + used, sizeof WordBytes - used);
        arguments.Word[n] = Text{WordBytes + used, length};
        used += length;
    }
    RunLorefix(arguments);
}
