// Intel hex reader.
#include "firmware/HexFile.h"

bool CHexFile::NextRecord() {
    length_ = index_ = 0;
    if (Error() != FirmwareReadError::None || !SkipTo(':'))
        return false;
    // Length, address, type, data and checksum: every byte counts in the sum.
    int header[4];
    for (int& b : header)
        if ((b = ReadHexByte()) < 0)
            return false;
    unsigned sum = static_cast<unsigned>(header[0] + header[1] + header[2] + header[3]);
    const int count = header[0];
    if (!ReadDataAndChecksum(data_.data(), count, sum, 0))
        return false;
    length_ = static_cast<std::uint8_t>(count);
    address_ = static_cast<std::uint16_t>((header[1] << 8) | header[2]);
    type_ = static_cast<std::uint8_t>(header[3]);
    return true;
}
