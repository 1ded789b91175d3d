// The image checksum a descriptor can ask for: the two's complement of the sum of the
// little-endian words of an address range, stored at a position inside that range's page.
#pragma once

#include <cstdint>

#include "firmware/FlashPage.h"

struct ChecksumPatch {
    std::uint32_t start = 0;     // first address summed
    std::uint32_t end = 0;       // the sum stops below this address
    std::uint32_t position = 0;  // where the checksum goes; its four bytes are not summed
    std::uint32_t width = 0;     // bytes per word and of the checksum; 0 = no patch
};

// Patches the image and recomputes its page checksums. True when the width is 0 or the
// patch was stored; false (image unchanged) when no page of the image holds the whole range
// and the position, or the width is above 4.
bool ApplyChecksumPatch(CFlashPage& image, const ChecksumPatch& patch);
