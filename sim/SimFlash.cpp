// Paged flash memory of the simulated modem.
#include "sim/SimFlash.h"

namespace sim {

// A page size of 0 is raised to 1, so the divisions and remainders by pageSize_ in Read and
// WriteVersionWord never divide by zero.
CSimFlash::CSimFlash(std::uint16_t pageSize, std::uint32_t pageCount)
    : pageSize_(pageSize ? pageSize : 1), pageCount_(pageCount) {}

bool CSimFlash::WritePage(std::uint32_t number, std::span<const std::uint8_t> data) {
    if (number >= pageCount_ || data.size() != pageSize_)
        return false;
    pages_[number].assign(data.begin(), data.end());
    return true;
}

std::vector<std::uint8_t> CSimFlash::Read(std::uint32_t address, std::size_t count) const {
    std::vector<std::uint8_t> out(count, 0xFF);
    for (std::size_t i = 0; i < count; ++i) {
        // The sum is formed in 64 bits so that address + i cannot wrap around past 0xFFFFFFFF.
        const std::uint64_t at = static_cast<std::uint64_t>(address) + i;
        auto page = pages_.find(static_cast<std::uint32_t>(at / pageSize_));
        if (page != pages_.end())
            out[i] = page->second[at % pageSize_];
    }
    return out;
}

std::uint16_t CSimFlash::VersionWord() const {
    const std::vector<std::uint8_t> word = Read(kFirmwareVersionAddress, 2);
    // The byte at kFirmwareVersionAddress is the high one; an erased flash yields 0xFFFF.
    return static_cast<std::uint16_t>((word[0] << 8) | word[1]);
}

void CSimFlash::WriteVersionWord(std::uint16_t version) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(version >> 8),
                                   static_cast<std::uint8_t>(version & 0xFF)};
    for (std::uint32_t i = 0; i < 2; ++i) {
        const std::uint32_t address = kFirmwareVersionAddress + i;
        const std::uint32_t number = address / pageSize_;
        // Read, change one byte, write back, so the rest of the page keeps its contents; with
        // 128-byte pages both bytes land in page 0 at offsets 16 and 17.
        std::vector<std::uint8_t> page = Read(number * pageSize_, pageSize_);
        page[address % pageSize_] = bytes[i];
        WritePage(number, page);
    }
}

}  // namespace sim
