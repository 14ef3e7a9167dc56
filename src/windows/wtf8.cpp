/*
 * Converts UTF-16 units to WTF-8 bytes and back, keeping no state between calls. A lone surrogate
 * is encoded as three bytes, which the decoder turns back into the same unit. Both directions stop
 * early when the output is full. The decoder also stops before a sequence cut off at the end, so
 * the caller must pass the bytes past `used` again with more after them.
 */
#include "wtf8.h"

#include "cp437.h"

uint32_t EncodeWtf8(const wchar_t* units, uint32_t count, char* out, uint32_t room) {
    uint32_t length = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t c = static_cast<uint16_t>(units[i]);
        // A high surrogate with no low one after it keeps its value and takes the three-byte
        // branch.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count) {
            const uint32_t next = static_cast<uint16_t>(units[i + 1]);
            if (next >= 0xDC00 && next < 0xE000) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            }
        }
        uint8_t bytes[4];
        uint32_t n;
        if (c < 0x80) {
            bytes[0] = static_cast<uint8_t>(c);
            n = 1;
        } else if (c < 0x800) {
            bytes[0] = static_cast<uint8_t>(0xC0 | c >> 6);
            bytes[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
            n = 2;
        } else if (c < 0x10000) {
            bytes[0] = static_cast<uint8_t>(0xE0 | c >> 12);
            bytes[1] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
            bytes[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
            n = 3;
        } else {
            bytes[0] = static_cast<uint8_t>(0xF0 | c >> 18);
            bytes[1] = static_cast<uint8_t>(0x80 | (c >> 12 & 0x3F));
            bytes[2] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
            bytes[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
            n = 4;
        }
        // A character goes out whole or not at all.
        if (length + n > room) break;
        for (uint32_t k = 0; k < n; ++k) out[length++] = static_cast<char>(bytes[k]);
    }
    return length;
}

uint32_t DecodeWtf8(const uint8_t* in, uint32_t count, wchar_t* out, uint32_t room,
                    uint32_t* used) {
    uint32_t i = 0;
    uint32_t length = 0;
    // Each pass needs room for a surrogate pair, so the last unit may stay unused and a `room`
    // below 2 takes nothing.
    while (i < count && length + 2 <= room) {
        const uint8_t lead = in[i];
        const uint32_t n = lead < 0x80                   ? 1
                           : lead >= 0xF0 && lead < 0xF5 ? 4
                           : lead >= 0xE0                ? 3
                           : lead >= 0xC2                ? 2
                                                         : 0;
        if (n > 1 && i + n > count) {
            // E2 82 at the end is left for later; E2 41 can no longer become a sequence, so E2
            // falls through to its glyph.
            bool follows = true;
            for (uint32_t k = i + 1; k < count; ++k) follows = follows && (in[k] & 0xC0) == 0x80;
            if (follows) break;  // the rest comes with the next write
        }
        uint32_t c = n == 1 ? lead : n == 2 ? lead & 0x1Fu : n == 3 ? lead & 0x0Fu : lead & 0x07u;
        bool whole = n != 0 && i + n <= count;
        for (uint32_t k = 1; whole && k < n; ++k) {
            whole = (in[i + k] & 0xC0) == 0x80;
            c = c << 6 | (in[i + k] & 0x3Fu);
        }
        if (!whole) {
            out[length++] = static_cast<wchar_t>(Cp437Glyph(lead));
            // Only the lead is consumed, so a byte that broke the sequence is decoded afresh.
            ++i;
            continue;
        }
        i += n;
        if (c >= 0x10000) {
            out[length++] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            out[length++] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out[length++] = static_cast<wchar_t>(c);
        }
    }
    *used = i;
    return length;
}
