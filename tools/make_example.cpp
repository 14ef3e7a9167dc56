// Writes EXAMPLE.EXE: a stand-in for the Pagelore program file, so that a new
// user can try LOREFIX before touching the real one. It has the size of the
// build LOREFIX knows, « (174) at the eight places of the character that
// opens a link field and » (175) at the eight of the one that closes it, as
// the real file has them; everything else is a line of text that says what
// the file is. It is no program: nothing in it runs.
//   make_example OUT
#include <cstdio>
#include <string>

#include "patch_map.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_example OUT\n", stderr);
        return 2;
    }
    const std::string line =
        "LOREFIX's example file: a stand-in for the Pagelore program file, not the program. ";
    std::string bytes;
    while (bytes.size() < PatchMap.ExpectedSize) bytes += line;
    bytes.resize(PatchMap.ExpectedSize);
    for (uint16_t position : PatchMap.StartPositions) bytes[position] = '\xAE';
    for (uint16_t position : PatchMap.EndPositions) bytes[position] = '\xAF';
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
