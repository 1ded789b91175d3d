// The simulated modem's parameter table and non-AT block read from a descriptor file, so that
// it serves the parameters the descriptor describes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/ParamTable.h"
#include "sim/SimConfig.h"

struct SSimDescriptor {
    ParamTable params;
    std::vector<std::uint8_t> configBlock;
};

// One table entry per AT parameter (the first record of a command; "()" and "B" buttons left
// out): "N" read-only numbers, "C" the item numbers, "E" its range, "S" texts ("HEX": byte
// strings) of its lengths, any other value rule any number; factory defaults from the descriptor.
// The identity and format queries every firmware answers (CF, VR, HV, SH, SL) come from
// DefaultParamTable() when the descriptor does not list them. The non-AT block has the
// header's block size, each "::" default at its offset, low byte first. Nothing for a damaged
// text: a header short of its nine tokens or without a type number, or a non-AT byte count
// above 4.
std::optional<SSimDescriptor> ReadSimDescriptor(std::string_view text);

// Reads a descriptor file into config.params and config.configBlock; false (config
// untouched) when the file cannot be read or is damaged.
bool LoadDescriptorParams(const std::filesystem::path& path, SSimConfig& config);
