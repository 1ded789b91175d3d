// Arbitrary bytes as an S-record file (see FirmwareReaderFuzz.h for what is checked).
#include "FirmwareReaderFuzz.h"
#include "firmware/SRecordFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::LoadArbitraryFirmware<CSRecordFile>(data, size);
}
