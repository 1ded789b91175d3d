// The simulated modem's program flash: pages that read 0xFF until written, and the
// firmware version word the application image carries at a fixed address.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace sim {

// The application reports (ATVR) the big-endian 16-bit word at this flash address.
constexpr std::uint32_t kFirmwareVersionAddress = 0x0010;

class CSimFlash {
  public:
    using Pages = std::map<std::uint32_t, std::vector<std::uint8_t>>;

    CSimFlash(std::uint16_t pageSize, std::uint32_t pageCount);

    std::uint16_t PageSize() const { return pageSize_; }
    std::uint32_t PageCount() const { return pageCount_; }

    void EraseAll() { pages_.clear(); }
    // False for a page number beyond the flash or data of another length.
    bool WritePage(std::uint32_t number, std::span<const std::uint8_t> data);
    // Erased bytes read 0xFF; addresses beyond the flash too.
    std::vector<std::uint8_t> Read(std::uint32_t address, std::size_t count) const;
    // The pages written since the last erase, by number.
    const Pages& WrittenPages() const { return pages_; }
    std::uint16_t VersionWord() const;
    // Writes the version word into an erased flash, as a factory image would hold it.
    void WriteVersionWord(std::uint16_t version);

  private:
    std::uint16_t pageSize_;
    std::uint32_t pageCount_;
    Pages pages_;
};

}  // namespace sim
