// The nine header tokens of a descriptor file and their reading.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

class CDescriptorTokenizer;

inline constexpr const char* kNoUpgradesAvailable = "NO UPGRADES AVAILABLE";

struct DescriptorHeader {
    std::string displayName;
    std::string modemType;
    std::string typeNumber;  // decimal text after conversion
    std::string typeSuffix;
    std::string firmwareVersion;
    std::uint16_t nonAtFlag = 0;
    std::uint16_t programmingOption = 0;
    std::uint16_t nonAtBlockSize = 0;
    std::string functionSet;

    // Type number followed by type suffix: what the flash programmer and profiles get.
    std::string HardwareLevel() const { return typeNumber + typeSuffix; }
    bool NoUpgrades() const { return functionSet == kNoUpgradesAvailable; }
};

enum class HeaderStatus {
    Complete,
    Incomplete,       // the stream ended before the ninth token; the fields read so far are kept
    EmptyTypeNumber,  // the type number token is empty: the header cannot be used
};

// Reads the nine header tokens (each upper-cased) from the tokenizer.
HeaderStatus ReadDescriptorHeader(CDescriptorTokenizer& tokens, DescriptorHeader& header);

// Reads only the header of a file; a file that cannot be opened reads as an empty stream
// (Incomplete).
HeaderStatus ReadDescriptorHeaderFile(const std::filesystem::path& path, DescriptorHeader& header);
