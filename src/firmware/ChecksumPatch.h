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

enum class ChecksumPatchResult {
    Applied,   // stored, page checksums recomputed (also when the width is 0: nothing to do)
    NoPage,    // no page of the image holds the range and the position: image unchanged
    BadWidth,  // a width above 4 cannot be stored: image unchanged
};

// Patches the image and recomputes its page checksums. A range that no single page holds
// is not an error: such an image is programmed as it is.
ChecksumPatchResult ApplyChecksumPatch(CFlashPage& image, const ChecksumPatch& patch);
