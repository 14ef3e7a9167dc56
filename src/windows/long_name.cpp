#include "long_name.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }

bool HasDrive(const wchar_t* p, uint32_t n) { return n >= 2 && IsLetter(p[0]) && p[1] == L':'; }

bool IsUnc(const wchar_t* p, uint32_t n) {
    return n >= 2 && IsSeparator(p[0]) && IsSeparator(p[1]);
}

// The name under construction: the \\?\ mark, a root, then parts, each
// behind a separator. A part never goes above the root.
class Builder {
public:
    Builder(wchar_t* out, uint32_t room) : out_(out), room_(room) {}

    void Put(wchar_t c) {
        if (length_ + 1 < room_)
            out_[length_++] = c;
        else
            fits_ = false;
    }
    void Put(const wchar_t* p, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) Put(p[i]);
    }
    void EndRoot() { root_ = length_; }

    // One part of the name; `last` for the name's own last part.
    void Part(const wchar_t* p, uint32_t n, bool last) {
        if (n == 1 && p[0] == L'.') return;
        if (n == 2 && p[0] == L'.' && p[1] == L'.') {
            while (length_ > root_ && out_[length_ - 1] != L'\\') --length_;
            if (length_ > root_) --length_;  // the separator before it
            return;
        }
        if (last) {
            while (n > 0 && (p[n - 1] == L'.' || p[n - 1] == L' ')) --n;
        } else if (n >= 2 && p[n - 1] == L'.' && p[n - 2] != L'.') {
            --n;
        }
        if (n == 0) return;
        Put(L'\\');
        Put(p, n);
    }

    // Every part of p[from, n); the name's last part is trimmed when the
    // name does not end in a separator.
    void Parts(const wchar_t* p, uint32_t from, uint32_t n, bool isName) {
        uint32_t i = from;
        while (i < n) {
            while (i < n && IsSeparator(p[i])) ++i;
            uint32_t start = i;
            while (i < n && !IsSeparator(p[i])) ++i;
            if (i > start) Part(p + start, i - start, isName && i == n);
        }
    }

    uint32_t Finish() {
        if (length_ == root_) Put(L'\\');  // the root itself
        if (!fits_ || room_ == 0) return 0;
        out_[length_] = L'\0';
        return length_;
    }

private:
    wchar_t* out_;
    uint32_t room_;
    uint32_t length_ = 0;
    uint32_t root_ = 0;
    bool fits_ = true;
};

// Writes the root of a full name (X: or UNC\server\share) and gives where
// its parts begin.
uint32_t Root(Builder& b, const wchar_t* p, uint32_t n) {
    if (IsUnc(p, n)) {
        b.Put(L"UNC", 3);
        uint32_t i = 2;
        for (int piece = 0; piece < 2; ++piece) {
            b.Put(L'\\');
            while (i < n && IsSeparator(p[i])) ++i;
            while (i < n && !IsSeparator(p[i])) b.Put(p[i++]);
        }
        return i;
    }
    if (HasDrive(p, n)) {
        b.Put(Upper(p[0]));
        b.Put(L':');
        return 2;
    }
    return 0;
}

}  // namespace

bool IsDriveRelative(const wchar_t* name, uint32_t length) {
    return HasDrive(name, length) && !(length > 2 && IsSeparator(name[2]));
}

uint32_t LongForm(const wchar_t* name, uint32_t length, const wchar_t* folder,
                  uint32_t folderLength, wchar_t* out, uint32_t room) {
    Builder b(out, room);
    // Already literal, or a device: as it is.
    if (length >= 4 && IsSeparator(name[0]) && IsSeparator(name[1]) &&
        (name[2] == L'?' || name[2] == L'.') && IsSeparator(name[3])) {
        b.Put(name, length);
        return b.Finish();
    }
    b.Put(L"\\\\?\\", 4);
    if (IsUnc(name, length) || (HasDrive(name, length) && !IsDriveRelative(name, length))) {
        uint32_t from = Root(b, name, length);
        b.EndRoot();
        b.Parts(name, from, length, true);
    } else if (IsDriveRelative(name, length)) {
        if (HasDrive(folder, folderLength) && Upper(folder[0]) == Upper(name[0])) {
            uint32_t from = Root(b, folder, folderLength);
            b.EndRoot();
            b.Parts(folder, from, folderLength, false);
        } else {
            Root(b, name, length);
            b.EndRoot();
        }
        b.Parts(name, 2, length, true);
    } else {
        uint32_t from = Root(b, folder, folderLength);
        b.EndRoot();
        if (!(length > 0 && IsSeparator(name[0]))) b.Parts(folder, from, folderLength, false);
        b.Parts(name, 0, length, true);
    }
    return b.Finish();
}
