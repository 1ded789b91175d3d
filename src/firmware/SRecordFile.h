// Motorola S-record reader: S1/S2/S3 data and S7/S8/S9 end records of up to 64 data bytes,
// checked against their checksums; S0 and S5 are skipped.
#pragma once

#include <array>

#include "firmware/FirmwareFile.h"

class CSRecordFile : public CFirmwareFile {
  public:
    static constexpr int kMaxData = 64;

    bool NextRecord() override;
    std::uint8_t RecordLength() override { return count_; }
    std::uint32_t RecordAddress() override { return address_; }
    std::uint8_t RecordType() override { return type_; }
    std::uint8_t NextByte() override { return index_ < count_ ? data_[index_++] : 0; }

  private:
    std::array<std::uint8_t, kMaxData> data_{};
    std::uint8_t count_ = 0;
    std::uint8_t type_ = 0;
    std::uint32_t address_ = 0;
    std::uint8_t index_ = 0;
};
