// Raw binary reader.
#include "firmware/BinaryFile.h"

// The address advances by 100 on every call, even after a short or empty read, so record n starts
// at n*100.
bool CBinaryFile::NextRecord() {
    index_ = 0;
    count_ = ReadRaw(record_.data(), record_.size());
    address_ = nextAddress_;
    nextAddress_ += kRecordSize;
    return count_ > 0 && Error() == FirmwareReadError::None;
}
