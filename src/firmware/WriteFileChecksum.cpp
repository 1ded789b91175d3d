// Checksummed file builder.
#include "firmware/WriteFileChecksum.h"

#include "common/AtomicFile.h"

namespace {
// Bytes at even offsets are the high halves of big-endian words: 0x12 adds 0x1200 at offset 4 and
// 0x12 at offset 5.
std::uint16_t Weight(std::size_t offset, std::uint8_t byte) {
    return static_cast<std::uint16_t>(offset % 2 == 0 ? byte << 8 : byte);
}
}  // namespace

void WriteFileChecksum::Write(std::uint8_t byte) {
    // The current size is this byte's own offset, so the sum must be updated before the push.
    sum_ = static_cast<std::uint16_t>(sum_ + Weight(content_.size(), byte));
    content_.push_back(static_cast<char>(byte));
}

void WriteFileChecksum::Write(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes)
        Write(b);
}

void WriteFileChecksum::WriteU16(std::uint16_t value) {
    Write(static_cast<std::uint8_t>(value >> 8));
    Write(static_cast<std::uint8_t>(value));
}

void WriteFileChecksum::WriteU32(std::uint32_t value) {
    WriteU16(static_cast<std::uint16_t>(value >> 16));
    WriteU16(static_cast<std::uint16_t>(value));
}

void WriteFileChecksum::Put(std::size_t offset, std::uint8_t byte) {
    // Offsets past the end are ignored, leaving both content and sum unchanged.
    if (offset >= content_.size())
        return;
    const auto old = static_cast<std::uint8_t>(content_[offset]);
    // The old byte's weight is taken out and the new one's added, so the sum stays equal to a
    // fresh sum of the content.
    sum_ = static_cast<std::uint16_t>(sum_ - Weight(offset, old) + Weight(offset, byte));
    content_[offset] = static_cast<char>(byte);
}

void WriteFileChecksum::PutU16(std::size_t offset, std::uint16_t value) {
    Put(offset, static_cast<std::uint8_t>(value >> 8));
    Put(offset + 1, static_cast<std::uint8_t>(value));
}

void WriteFileChecksum::PutU32(std::size_t offset, std::uint32_t value) {
    PutU16(offset, static_cast<std::uint16_t>(value >> 16));
    PutU16(offset + 2, static_cast<std::uint16_t>(value));
}

std::error_code WriteFileChecksum::Commit(const std::filesystem::path& path) const {
    return WriteFileAtomically(path, content_);
}
