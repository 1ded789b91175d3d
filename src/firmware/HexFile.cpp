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
    for (int i = 0; i < count; ++i) {
        const int b = ReadHexByte();
        if (b < 0)
            return false;
        data_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(b);
        sum += static_cast<unsigned>(b);
    }
    const int checksum = ReadHexByte();
    if (checksum < 0)
        return false;
    if (((sum + static_cast<unsigned>(checksum)) & 0xFF) != 0) {
        Fail(FirmwareReadError::BadChecksum);
        return false;
    }
    length_ = static_cast<std::uint8_t>(count);
    address_ = static_cast<std::uint16_t>((header[1] << 8) | header[2]);
    type_ = static_cast<std::uint8_t>(header[3]);
    return true;
}
