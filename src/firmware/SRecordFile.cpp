// S-record reader.
#include "firmware/SRecordFile.h"

bool CSRecordFile::NextRecord() {
    count_ = index_ = 0;
    if (Error() != FirmwareReadError::None)
        return false;
    int addressBytes = 0;
    std::uint8_t type = 0;
    // Records are skipped until a loadable one appears. S0 and S5 go round again, S7/S8/S9 are end
    // records of type 1, and S1/S2/S3 carry 2, 3 or 4 address bytes.
    for (bool found = false; !found;) {
        if (!SkipTo('S'))
            return false;
        found = true;
        switch (ReadChar()) {
            case '0':
            case '5':
                found = false;  // header and count records carry nothing to load
                break;
            case '1':
                addressBytes = 2;
                break;
            case '2':
                addressBytes = 3;
                break;
            case '3':
                addressBytes = 4;
                break;
            case '7':
                addressBytes = 4, type = 1;
                break;
            case '8':
                addressBytes = 3, type = 1;
                break;
            case '9':
                addressBytes = 2, type = 1;
                break;
            case -1:
                Fail(FirmwareReadError::Truncated);
                return false;
            default:
                Tell("Unknown S record type in file", "S file read error");
                Fail(FirmwareReadError::UnknownType);
                return false;
        }
    }
    const int count = ReadHexByte();
    if (count < 0)
        return false;
    // The count covers the address, data and checksum bytes, so an S1 count of 0x13 leaves 19 - 2
    // - 1 = 16 data bytes.
    const int dataLength = count - addressBytes - 1;
    if (dataLength < 0 || dataLength > kMaxData) {
        Tell("Record size is too large", "S-Record read file error");
        Fail(FirmwareReadError::RecordTooLarge);
        return false;
    }
    // The sum starts with the count and address bytes. By the S-record format, these plus the data
    // and checksum add up to 0xFF in the low byte, which is the value passed on.
    unsigned sum = static_cast<unsigned>(count);
    std::uint32_t address = 0;
    for (int i = 0; i < addressBytes; ++i) {
        const int b = ReadHexByte();
        if (b < 0)
            return false;
        address = (address << 8) | static_cast<std::uint32_t>(b);
        sum += static_cast<unsigned>(b);
    }
    if (!ReadDataAndChecksum(data_.data(), dataLength, sum, 0xFF))
        return false;
    // Fields change only after a good record. A failed record leaves count_ at 0, so NextByte
    // yields 0.
    count_ = static_cast<std::uint8_t>(dataLength);
    type_ = type;
    address_ = address;
    return true;
}
