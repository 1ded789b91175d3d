// The body of the firmware reader fuzz targets: arbitrary bytes as a firmware file, loaded into
// pages of a size taken from the input, then patched with a checksum range from the input:
// nothing is read or written out of bounds, and every page keeps its size and checksums.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "firmware/ChecksumPatch.h"
#include "firmware/FlashPage.h"

namespace fuzz {

inline std::uint32_t Take32(const std::uint8_t* data) {
    return static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8) |
           (static_cast<std::uint32_t>(data[2]) << 16) |
           (static_cast<std::uint32_t>(data[3]) << 24);
}

template <typename Reader>
int LoadArbitraryFirmware(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kHeader = 2 + 16 + 1;
    if (size < kHeader)
        return 0;
    CFlashPage image;
    image.SetPageSize(static_cast<std::uint16_t>(data[0] | (data[1] << 8)));
    const ChecksumPatch patch{Take32(data + 2), Take32(data + 6), Take32(data + 10),
                              Take32(data + 14) % 6};
    const bool scrambled = data[18] & 1;
    Reader reader;
    if (!reader.OpenBytes({data + kHeader, size - kHeader}, scrambled))
        std::abort();
    image.LoadImage(reader);
    ApplyChecksumPatch(image, patch);
    image.ComputePageCrc16();
    image.ComputePageCrcXmodem();
    for (const auto& [number, page] : image.Pages()) {
        if (page.data.size() != image.PageSize() || page.size != image.PageSize())
            std::abort();
        PageRecord copy = page;
        ComputeChecksums(copy);
        if (copy.onesChecksum != page.onesChecksum || copy.twosChecksum != page.twosChecksum)
            std::abort();
    }
    return 0;
}

}  // namespace fuzz
