// The paged flash image a firmware file loads into: fixed-size pages of bytes (0xFF where the
// file put nothing), each with its checksums and CRC for the bootloader protocols.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "firmware/FirmwareFile.h"

struct PageRecord {
    std::uint16_t size = 0;
    std::uint32_t written = 0;  // data bytes the load stored into this page
    std::uint8_t onesChecksum = 0;
    std::uint8_t twosChecksum = 0;
    std::uint16_t crc = 0;  // of the kind CFlashPage::CrcKind() names, as a plain number
    std::vector<std::uint8_t> data;
};

enum class PageCrcKind { None, Crc16, Xmodem };

class CFlashPage {
  public:
    static constexpr std::uint16_t kDefaultPageSize = 128;
    // A load that would hold more than this is refused: a file of scattered single bytes
    // must not be able to exhaust memory.
    static constexpr std::uint64_t kMaxImageBytes = 64u * 1024 * 1024;

    virtual ~CFlashPage() = default;

    // A size of 0 keeps the current one.
    void SetPageSize(std::uint16_t size);
    std::uint16_t PageSize() const { return pageSize_; }
    std::uint32_t UpperAddress() const { return upperAddress_; }

    // Replaces the image with the reader's records and computes the page checksums. False
    // when the reader stopped at a damaged record, the image grew too large or a record ran
    // past the top of the address space; the pages read until then stay.
    bool LoadImage(CFirmwareFile& reader);
    bool TooLarge() const { return tooLarge_; }

    // The page with this number; a new page is all 0xFF with its checksums and CRC computed.
    PageRecord& GetOrCreatePage(std::uint32_t number);
    const PageRecord* FindPage(std::uint32_t number) const;
    std::size_t PageCount() const { return pages_.size(); }
    std::optional<std::uint32_t> HighestPage() const;
    const std::map<std::uint32_t, PageRecord>& Pages() const { return pages_; }
    std::map<std::uint32_t, PageRecord>& Pages() { return pages_; }

    void ComputePageChecksums();
    void ComputePageCrc16();
    void ComputePageCrcXmodem();
    PageCrcKind CrcKind() const { return crcKind_; }
    void Clear();

  private:
    PageRecord* PageForAddress(std::uint32_t address);
    void ComputeCrc(PageRecord& page) const;

    std::uint16_t pageSize_ = kDefaultPageSize;
    std::uint32_t upperAddress_ = 0;
    std::map<std::uint32_t, PageRecord> pages_;
    PageCrcKind crcKind_ = PageCrcKind::None;
    bool tooLarge_ = false;
    // The page the last byte went into: files store runs of bytes into one page.
    std::uint32_t lastNumber_ = 0;
    PageRecord* lastPage_ = nullptr;
};

// The 8-bit sum of a page's bytes gives its ones'- and two's-complement checksums.
void ComputeChecksums(PageRecord& page);
