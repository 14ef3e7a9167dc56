// The POSIX entry: the shell has split the command line already.
#include <string.h>

#include "platform.h"

int main(int argc, char** argv) {
    Arguments arguments{};
    for (int n = 0; n < 3 && n + 1 < argc; ++n)
        arguments.Word[n] = Text{argv[n + 1], static_cast<uint32_t>(strlen(argv[n + 1]))};
    RunLorefix(arguments);
}
