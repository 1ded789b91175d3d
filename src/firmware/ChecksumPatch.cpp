// Image checksum patch.
#include "firmware/ChecksumPatch.h"

ChecksumPatchResult ApplyChecksumPatch(CFlashPage& image, const ChecksumPatch& patch) {
    if (patch.width == 0)
        return ChecksumPatchResult::Applied;
    if (patch.width > 4)
        return ChecksumPatchResult::BadWidth;
    // The page is the one that holds start, and both end plus one word and the whole checksum must
    // fit inside it. For example, with 256-byte pages and start 0x310, the page is number 3 and
    // covers 0x300 to 0x3FF.
    const std::uint64_t size = image.PageSize();
    const std::uint64_t number = patch.start / size;
    const std::uint64_t first = number * size;
    const std::uint64_t limit = first + size;
    const std::uint64_t width = patch.width;
    if (std::uint64_t{patch.end} + width > limit || patch.position < first ||
        std::uint64_t{patch.position} + width > limit)
        return ChecksumPatchResult::NoPage;
    auto found = image.Pages().find(static_cast<std::uint32_t>(number));
    if (found == image.Pages().end())
        return ChecksumPatchResult::NoPage;
    std::vector<std::uint8_t>& data = found->second.data;

    std::uint32_t sum = 0;
    // Each word is read little-endian by walking its bytes from the highest down, and the four
    // bytes at position are stepped over.
    for (std::uint64_t at = patch.start; at < patch.end;) {
        if (at == patch.position) {
            at += 4;
            continue;
        }
        std::uint32_t word = 0;
        for (std::uint64_t i = width; i-- > 0;)
            word = (word << 8) | data[at - first + i];
        sum += word;
        at += width;
    }
    // Negating the 32-bit sum makes the sum plus the stored value wrap to zero; only the low width
    // bytes are stored, low byte first.
    const std::uint32_t value = 0u - sum;
    for (std::uint64_t i = 0; i < width; ++i)
        data[patch.position - first + i] = static_cast<std::uint8_t>(value >> (8 * i));
    image.ComputePageChecksums();
    return ChecksumPatchResult::Applied;
}
