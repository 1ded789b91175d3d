// The benchmark's loading process: reads one firmware file into pages the way a
// programming run does and prints the page count.
#include <cstdio>
#include <cstdlib>

#include "firmware/FlashProgram.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: korvane_hexload FILE [PAGE_SIZE]\n");
        return 2;
    }
    const int pageSize = argc > 2 ? std::atoi(argv[2]) : 128;
    FlashProgram program;
    if (!program.LoadFirmware(argv[1], false, static_cast<std::uint16_t>(pageSize)))
        return 1;
    std::printf("%zu pages\n", program.Image().PageCount());
    return 0;
}
