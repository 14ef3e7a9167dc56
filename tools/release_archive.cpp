// Writes a release archive whose bytes depend on nothing but the files put
// in it: not on who built it, when, under which umask or in which folder.
// Every entry has the mode it is given, owner and group 0 and one time; the
// entries stand in the order given.
//
//   release_archive zip OUT TIME MODE NAME PATH [MODE NAME PATH ...]
//   release_archive tar OUT TIME MODE NAME PATH [MODE NAME PATH ...]
//
// TIME is seconds since 1970 (UTC), MODE octal (755, 644); a NAME ending in
// '/' is a folder (PATH then unused, give "-"). The zip stores its files
// uncompressed; the tar is ustar, for gzip -n to compress.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
    uint32_t mode;
    std::string name;
    std::string bytes;
    bool folder() const { return !name.empty() && name.back() == '/'; }
};

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "release_archive: %s\n", why.c_str());
    std::exit(1);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read " + path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

void Put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
}

void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::string Zip(const std::vector<Entry>& entries, time_t when) {
    std::tm t{};
    gmtime_r(&when, &t);
    if (t.tm_year < 80) t = std::tm{0, 0, 0, 1, 0, 80, 0, 0, 0, 0, nullptr};  // zip starts in 1980
    const uint32_t dosTime = static_cast<uint32_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
    const uint32_t dosDate =
        static_cast<uint32_t>((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
    std::string out, central;
    for (const Entry& e : entries) {
        const uint32_t crc = Crc32(e.bytes);
        const auto size = static_cast<uint32_t>(e.bytes.size());
        const auto offset = static_cast<uint32_t>(out.size());
        auto common = [&](std::string& to) {
            Put16(to, 10);  // version needed: 1.0, stored
            Put16(to, 0);   // flags
            Put16(to, 0);   // stored
            Put16(to, dosTime);
            Put16(to, dosDate);
            Put32(to, crc);
            Put32(to, size);
            Put32(to, size);
            Put16(to, static_cast<uint32_t>(e.name.size()));
            Put16(to, 0);  // no extra field: no owner, no second time
        };
        Put32(out, 0x04034B50);
        common(out);
        out += e.name + e.bytes;

        Put32(central, 0x02014B50);
        Put16(central, 3 << 8 | 20);  // made on Unix, so the mode below counts
        common(central);
        Put16(central, 0);  // comment
        Put16(central, 0);  // disk
        Put16(central, 0);  // internal attributes
        Put32(central,
              ((e.folder() ? 040000u : 0100000u) | e.mode) << 16 | (e.folder() ? 0x10 : 0));
        Put32(central, offset);
        central += e.name;
    }
    const auto centralAt = static_cast<uint32_t>(out.size());
    out += central;
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put32(out, static_cast<uint32_t>(central.size()));
    Put32(out, centralAt);
    Put16(out, 0);
    return out;
}

// A number in octal, with leading zeros, filling all but the last byte of
// the field, which stays zero.
void Octal(char* field, size_t width, uint64_t value) {
    for (size_t i = width - 1; i-- > 0; value >>= 3)
        field[i] = static_cast<char>('0' + (value & 7));
    if (value != 0) Fail("a number too large for its tar field");
}

std::string Tar(const std::vector<Entry>& entries, time_t when) {
    std::string out;
    for (const Entry& e : entries) {
        if (e.name.size() > 99) Fail("name too long for ustar: " + e.name);
        char header[512] = {};
        std::memcpy(header, e.name.data(), e.name.size());
        Octal(header + 100, 8, e.mode);
        Octal(header + 108, 8, 0);
        Octal(header + 116, 8, 0);
        Octal(header + 124, 12, e.folder() ? 0 : e.bytes.size());
        Octal(header + 136, 12, static_cast<uint64_t>(when));
        std::memset(header + 148, ' ', 8);
        header[156] = e.folder() ? '5' : '0';
        std::memcpy(header + 257,
                    "ustar\0"
                    "00",
                    8);
        std::memcpy(header + 265, "root", 4);
        std::memcpy(header + 297, "root", 4);
        unsigned sum = 0;
        for (unsigned char c : header) sum += c;
        Octal(header + 148, 7, sum);  // six digits, a zero, and the blank that stays
        out.append(header, sizeof header);
        if (!e.folder()) {
            out += e.bytes;
            out.append((512 - e.bytes.size() % 512) % 512, '\0');
        }
    }
    out.append(1024, '\0');
    out.append((10240 - out.size() % 10240) % 10240, '\0');  // whole records, as tar writes them
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || (argc - 4) % 3 != 0)
        Fail("usage: release_archive zip|tar OUT TIME [MODE NAME PATH]...");
    const std::string format = argv[1];
    const time_t when = static_cast<time_t>(std::strtoll(argv[3], nullptr, 10));
    std::vector<Entry> entries;
    for (int i = 4; i < argc; i += 3) {
        Entry e{static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 8)), argv[i + 1], {}};
        if (!e.folder()) e.bytes = ReadAll(argv[i + 2]);
        entries.push_back(e);
    }
    std::string archive;
    if (format == "zip")
        archive = Zip(entries, when);
    else if (format == "tar")
        archive = Tar(entries, when);
    else
        Fail("no such format: " + format);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << archive;
    if (!out.flush()) Fail(std::string("cannot write ") + argv[2]);
}
