// Arbitrary bytes as an Intel hex file (see FirmwareReaderFuzz.h for what is checked).
#include "FirmwareReaderFuzz.h"
#include "firmware/HexFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::LoadArbitraryFirmware<CHexFile>(data, size);
}
