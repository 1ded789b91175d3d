// Raw binary reader: the file in records of 100 bytes loaded at 0, 100, 200 and so on.
#pragma once

#include <array>

#include "firmware/FirmwareFile.h"

class CBinaryFile : public CFirmwareFile {
  public:
    static constexpr std::size_t kRecordSize = 100;

    bool NextRecord() override;
    std::uint8_t RecordLength() override { return static_cast<std::uint8_t>(count_); }
    std::uint32_t RecordAddress() override { return address_; }
    std::uint8_t RecordType() override { return count_ == 0 ? 1 : 0; }
    std::uint8_t NextByte() override { return index_ < count_ ? record_[index_++] : 0; }

  private:
    std::array<std::uint8_t, kRecordSize> record_{};
    std::size_t count_ = 0;
    std::size_t index_ = 0;
    std::uint32_t address_ = 0;
    std::uint32_t nextAddress_ = 0;
};
