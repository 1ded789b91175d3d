// Intel hex reader: one record per ":" line, checked against its checksum.
#pragma once

#include <array>

#include "firmware/FirmwareFile.h"

class CHexFile : public CFirmwareFile {
  public:
    bool NextRecord() override;
    std::uint8_t RecordLength() override { return length_; }
    std::uint32_t RecordAddress() override { return address_; }
    std::uint8_t RecordType() override { return type_; }
    // Returns each data byte of the current record once, then 0 on every further call until
    // NextRecord resets index_.
    std::uint8_t NextByte() override { return index_ < length_ ? data_[index_++] : 0; }

  private:
    // 255 bytes hold the largest record, since its length is one byte.
    std::array<std::uint8_t, 255> data_{};
    std::uint8_t length_ = 0;
    std::uint16_t address_ = 0;
    std::uint8_t type_ = 0;
    std::uint8_t index_ = 0;
};
