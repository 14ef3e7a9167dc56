// Names that Windows opens whatever their length. Win32 refuses a path of
// MAX_PATH (260) units or more unless it comes in the \\?\ form, which
// Windows takes literally, with no normalisation of its own. So a long name
// is first made whole as Windows itself would make it, then marked:
//
// - a relative name is taken from `folder`; one that starts with a separator
//   from the root of `folder` (its drive, or its \\server\share);
// - a drive-relative name (`D:PROG.EXE`) from `folder` when that is on the
//   same drive, else from the drive's root (the caller passes that drive's
//   own current folder, as Windows keeps one for each drive);
// - `.` and `..` are taken out (never above the root), a part that ends in
//   one period loses it, and the last part loses its trailing periods and
//   blanks;
// - \\server\share\... becomes \\?\UNC\server\share\..., and a name that is
//   already in the \\?\ or \\.\ form is left as it is.
#pragma once

#include <stdint.h>

// The shortest full name that Win32 refuses without the \\?\ form.
inline constexpr uint32_t ShortNameLimit = 260;

// True for `X:` followed by anything but a separator: a name taken from
// that drive's current folder.
bool IsDriveRelative(const wchar_t* name, uint32_t length);

// Writes the \\?\ form of `name` to `out` and gives its length, or 0 when it
// does not fit in `room` units (a terminating zero included).
uint32_t LongForm(const wchar_t* name, uint32_t length, const wchar_t* folder,
                  uint32_t folderLength, wchar_t* out, uint32_t room);
