// The over-the-air bootloader of a simulated mesh node.
#include "sim/SimOtaBootloader.h"

namespace {

// Pages of 64 bytes the node's flash holds: 256 KiB.
constexpr std::uint32_t kFlashPages = 4096;

}  // namespace

// The staging flash is built with kPageSize-byte pages, kFlashPages of them, so it holds 4096 × 64
// = 262144 bytes.
CSimOtaBootloader::CSimOtaBootloader() : staging_(kPageSize, kFlashPages) {}

// Only the transfer state is reset here; image_, completed_ and any queued faults are kept, so the
// last complete image stays in place until a new transfer ends.
void CSimOtaBootloader::Activate() {
    active_ = true;
    expected_ = 1;
    received_ = 0;
    staging_.EraseAll();
}

// The afterPages empty entries go ahead of the count fault entries, and each page that passes the
// block check takes one entry: AddFaults(LoseAck, 1, 2) lets two pages through and then loses the
// acknowledge of the third.
void CSimOtaBootloader::AddFaults(SimOtaFault fault, int count, int afterPages) {
    for (int i = 0; i < afterPages; ++i)
        faults_.push_back(std::nullopt);
    for (int i = 0; i < count; ++i)
        faults_.push_back(fault);
}

// Inactive, short or non-packet payloads get no answer. The query and the end of image are exactly
// two bytes; anything else is a page, with its block number in byte 1 and 64 data bytes after it.
std::optional<SSimOtaStatus> CSimOtaBootloader::Receive(std::span<const std::uint8_t> payload) {
    if (!active_ || payload.size() < 2 || payload[0] != kPacket)
        return std::nullopt;
    if (payload.size() == 2 && payload[1] == kQuery) {
        if (deafToQuery_)
            return std::nullopt;
        return SSimOtaStatus{kReady, expected_};
    }
    if (payload.size() == 2 && payload[1] == kEndOfImage) {
        if (received_ == 0)
            return SSimOtaStatus{kRefused, expected_};
        // From here on the staging pages are the running image, and imagePages_ limits how much of
        // it Image() reads.
        image_ = staging_;
        imagePages_ = received_;
        ++completed_;
        // Until Activate is called again, every payload goes unanswered.
        active_ = false;
        return SSimOtaStatus{kAck, expected_};
    }
    // Block numbers are one byte and wrap: after block 255, expected_ is 0. The resend check casts
    // expected_ - 1, so block 255 still counts as the previous page at that point.
    const std::uint8_t block = payload[1];
    const std::span<const std::uint8_t> data = payload.subspan(2);
    if (data.size() != kPageSize)
        return SSimOtaStatus{kRefused, block};
    // A page sent again because its acknowledge was lost is acknowledged again.
    if (received_ > 0 && block == static_cast<std::uint8_t>(expected_ - 1))
        return SSimOtaStatus{kAck, block};
    // Block 1 out of turn is the first page of a transfer started over.
    if (block == 1 && expected_ != 1) {
        // The restart clears the page count and the staging flash, so the image is written again
        // from page 0.
        expected_ = 1;
        received_ = 0;
        staging_.EraseAll();
    }
    // An out-of-order page is refused before the fault queue is touched, so it uses up no fault
    // entry.
    if (block != expected_)
        return SSimOtaStatus{kRefused, block};
    std::optional<SimOtaFault> fault;
    if (!faults_.empty()) {
        fault = faults_.front();
        faults_.pop_front();
    }
    // Since expected_ does not advance, the updater's resend of this block is taken as new.
    if (fault == SimOtaFault::RefusePage)
        return SSimOtaStatus{kRefused, block};
    // The page lands at index received_, not at its block number, so pages stay consecutive after
    // block numbers wrap.
    if (!staging_.WritePage(received_, data))
        return SSimOtaStatus{kRefused, block};
    ++received_;
    ++expected_;
    // The page is stored and the counters advance; a resend of the same block then hits the resend
    // check and gets kAck.
    if (fault == SimOtaFault::LoseAck)
        return std::nullopt;
    return SSimOtaStatus{kAck, block};
}

std::vector<std::uint8_t> CSimOtaBootloader::Image() const {
    if (!image_)
        return {};
    // Only the pages of the finished transfer are read: 3 pages give 192 bytes.
    return image_->Read(0, static_cast<std::size_t>(imagePages_) * kPageSize);
}

std::optional<std::uint16_t> CSimOtaBootloader::ImageVersion() const {
    if (!image_)
        return std::nullopt;
    return image_->VersionWord();
}
