// Paged flash image.
#include "firmware/FlashPage.h"

#include "firmware/Crc16.h"

namespace {
// Record types in the Intel numbering that every reader maps its own record kinds onto.
enum RecordTypes : std::uint8_t { kData = 0, kEnd = 1, kExtendedLinear = 4, kStartLinear = 5 };
}  // namespace

// The sum wraps at 8 bits, so the ones' form added to it gives 0xFF and the two's form gives 0.
// For example, bytes 0x01 and 0x02 sum to 0x03, giving 0xFC and 0xFD.
void ComputeChecksums(PageRecord& page) {
    std::uint8_t sum = 0;
    for (std::uint8_t b : page.data)
        sum = static_cast<std::uint8_t>(sum + b);
    page.onesChecksum = static_cast<std::uint8_t>(~sum);
    page.twosChecksum = static_cast<std::uint8_t>(-sum);
}

// Zero is refused because PageForAddress divides by the page size.
void CFlashPage::SetPageSize(std::uint16_t size) {
    if (size != 0)
        pageSize_ = size;
}

// The page size is kept. The cached page pointer must go with the map, since it points into it.
void CFlashPage::Clear() {
    pages_.clear();
    lastPage_ = nullptr;
    upperAddress_ = 0;
    crcKind_ = PageCrcKind::None;
    tooLarge_ = false;
}

// Addresses in a run usually fall into the same page, so the cached page answers most calls
// without a map lookup. New pages start as 0xFF. At the default 128-byte size, the limit allows
// 524288 pages before tooLarge_ is set and null is returned.
PageRecord* CFlashPage::PageForAddress(std::uint32_t address) {
    const std::uint32_t number = address / pageSize_;
    if (lastPage_ && number == lastNumber_)
        return lastPage_;
    auto it = pages_.find(number);
    if (it == pages_.end()) {
        if ((pages_.size() + 1) * std::uint64_t{pageSize_} > kMaxImageBytes) {
            tooLarge_ = true;
            return nullptr;
        }
        it = pages_.emplace(number, PageRecord{}).first;
        it->second.size = pageSize_;
        it->second.data.assign(pageSize_, 0xFF);
    }
    lastNumber_ = number;
    lastPage_ = &it->second;
    return lastPage_;
}

bool CFlashPage::LoadImage(CFirmwareFile& reader) {
    Clear();
    while (!tooLarge_ && reader.NextRecord()) {
        const std::uint8_t length = reader.RecordLength();
        const std::uint32_t address = reader.RecordAddress();
        const std::uint8_t type = reader.RecordType();
        if (type == kEnd)
            break;
        if (type == kExtendedLinear) {
            const std::uint32_t high = reader.NextByte();
            const std::uint32_t low = reader.NextByte();
            // The two bytes are read big-endian into the top 16 bits: 0x08, 0x00 gives 0x08000000.
            upperAddress_ = ((high << 8) | low) << 16;
            continue;
        }
        if (type == kStartLinear)
            continue;
        // Everything else is data, records of types 2 and 3 included.
        const std::uint32_t base = address | upperAddress_;
        // A record running past the top of the address space would wrap onto page 0.
        if (std::uint64_t{base} + length > 0x100000000u) {
            tooLarge_ = true;
            break;
        }
        // At page size 128, base 0x7E and length 4 put two bytes at offsets 126 and 127 of page 0,
        // and two at offsets 0 and 1 of page 1. The written count grows for each store, so a byte
        // stored twice counts twice.
        for (std::uint32_t i = 0; i < length; ++i) {
            const std::uint32_t at = base + i;
            PageRecord* page = PageForAddress(at);
            // This only leaves the inner loop; the outer loop then stops on tooLarge_.
            if (!page)
                break;
            page->data[at % pageSize_] = reader.NextByte();
            ++page->written;
        }
    }
    // The mutable Pages() lets callers erase pages, so the cache must not outlive the load.
    // Checksums are computed even for a failed load, over the pages read so far.
    lastPage_ = nullptr;
    ComputePageChecksums();
    return !tooLarge_ && reader.Error() == FirmwareReadError::None;
}

PageRecord& CFlashPage::GetOrCreatePage(std::uint32_t number) {
    // An existing page is returned untouched. A new one gets its checksums and a CRC of the
    // current crcKind_.
    auto [it, created] = pages_.try_emplace(number);
    PageRecord& page = it->second;
    if (created) {
        page.size = pageSize_;
        page.data.assign(pageSize_, 0xFF);
        ComputeChecksums(page);
        ComputeCrc(page);
    }
    return page;
}

const PageRecord* CFlashPage::FindPage(std::uint32_t number) const {
    auto it = pages_.find(number);
    return it == pages_.end() ? nullptr : &it->second;
}

std::optional<std::uint32_t> CFlashPage::HighestPage() const {
    if (pages_.empty())
        return std::nullopt;
    // The map is ordered by page number, so its last key is the highest.
    return pages_.rbegin()->first;
}

void CFlashPage::ComputePageChecksums() {
    for (auto& [number, page] : pages_)
        ComputeChecksums(page);
}

void CFlashPage::ComputeCrc(PageRecord& page) const {
    switch (crcKind_) {
        case PageCrcKind::Crc16:
            page.crc = Crc16Buypass(page.data);
            break;
        case PageCrcKind::Xmodem:
            page.crc = Crc16Xmodem(page.data);
            break;
        // With no kind chosen, crc keeps whatever value it had.
        case PageCrcKind::None:
            break;
    }
}

void CFlashPage::ComputePageCrc16() {
    // The kind is set before the loop, so pages that GetOrCreatePage makes later get the same CRC.
    crcKind_ = PageCrcKind::Crc16;
    for (auto& [number, page] : pages_)
        ComputeCrc(page);
}

void CFlashPage::ComputePageCrcXmodem() {
    crcKind_ = PageCrcKind::Xmodem;
    for (auto& [number, page] : pages_)
        ComputeCrc(page);
}
