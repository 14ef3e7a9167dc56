#include "unopened_name.h"

namespace {

// Windows' own numbers for the failures of an open that show the name names
// no file, or no file Windows could have opened: Wine's CON without a
// console gives the first two.
constexpr uint32_t NamesNoFile[] = {
    6,    // ERROR_INVALID_HANDLE
    87,   // ERROR_INVALID_PARAMETER
    2,    // ERROR_FILE_NOT_FOUND
    3,    // ERROR_PATH_NOT_FOUND
    123,  // ERROR_INVALID_NAME
    161,  // ERROR_BAD_PATHNAME
    206,  // ERROR_FILENAME_EXCED_RANGE
    15,   // ERROR_INVALID_DRIVE
    267,  // ERROR_DIRECTORY
};

bool NamesNothing(uint32_t error) {
    for (uint32_t nothing : NamesNoFile)
        if (error == nothing) return true;
    return false;
}

}  // namespace

bool NamesDevice(const wchar_t* name, uint32_t length) {
    uint32_t start = length;
    while (start > 0 && name[start - 1] != L'\\' && name[start - 1] != L'/' &&
           name[start - 1] != L':')
        --start;
    uint32_t end = start;
    while (end < length && name[end] != L'.' && name[end] != L' ') ++end;
    wchar_t part[5] = {};
    if (end - start < 3 || end - start > 4) return false;
    for (uint32_t i = start; i < end; ++i) part[i - start] = static_cast<wchar_t>(name[i] & ~0x20);
    constexpr const wchar_t* Devices[] = {L"CON", L"PRN", L"AUX", L"NUL"};
    for (const wchar_t* device : Devices)
        if (end - start == 3 && part[0] == device[0] && part[1] == device[1] && part[2] == device[2])
            return true;
    const bool numbered = (part[0] == L'C' && part[1] == L'O' && part[2] == L'M') ||
                          (part[0] == L'L' && part[1] == L'P' && part[2] == L'T');
    return end - start == 4 && numbered && name[start + 3] >= L'1' && name[start + 3] <= L'9';
}

platform::Sameness AnswerForUnopenedName(bool taken, uint32_t error, const wchar_t* name,
                                         uint32_t length) {
    if (!taken || NamesNothing(error) || NamesDevice(name, length))
        return platform::Sameness::Different;
    return platform::Sameness::Unknown;
}
