// Reading a whole descriptor: header, then the body records in file order, with the
// values carried over from the previously loaded descriptor.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <streambuf>
#include <string>
#include <vector>

#include "config/DescriptorHeader.h"
#include "config/ModemParameter.h"

// Results of loading a descriptor.
enum DescriptorLoadResult : int {
    kLoadOk = 0,
    kLoadByteCountOutOfRange = 1,  // a non-AT record's byte count is outside 1 to 4
    kLoadCannotOpen = 2,           // the file cannot be opened
    kLoadEmptyTypeNumber = 3,      // the header's type number token is empty
};

// The message for a load result other than kLoadOk, shown in a box titled "Error".
std::string DescriptorLoadErrorText(int result, const std::filesystem::path& path);

// A "HARDWARE_VERSION" or "SOFTWARE_COMPATABLITY" line: a text and three numbers.
struct SDescriptorLine {
    std::string text;
    std::array<std::uint32_t, 3> numbers{};
};

// The "CHECKSUM" line, handed to the flash programmer; width 0 turns the patch off.
struct SChecksumSettings {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t address = 0;
    std::uint32_t width = 0;
};

struct SParsedRecord {
    ModemParameter parameter;
    bool named = false;  // its name token was read, so it has an item in the tree
};

struct SDescriptorContent {
    DescriptorHeader header;
    HeaderStatus headerStatus = HeaderStatus::Incomplete;
    std::vector<SParsedRecord> records;
    SDescriptorLine hardwareVersion;
    SDescriptorLine softwareCompatibility;
    SChecksumSettings checksum;
    int nonAtCount = 0;
    bool endedInsideToken = false;  // the stream ended inside an open bracket
    int result = kLoadOk;
};

// Current values saved by command before a reload.
using CarriedValues = std::map<std::string, std::string>;

// Parses a descriptor from the stream (an empty stream for nullptr). Stops at a byte count
// outside 1 to 4 (the records before it stay) and at an empty type number.
int ParseDescriptor(std::streambuf* stream, const CarriedValues& carried,
                    SDescriptorContent& content);

// The same for a file; kLoadCannotOpen when it cannot be opened (content then empty).
int ReadDescriptorFile(const std::filesystem::path& path, const CarriedValues& carried,
                       SDescriptorContent& content);
