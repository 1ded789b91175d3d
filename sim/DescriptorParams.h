// The simulated modem's parameter table and non-AT block built from a descriptor, so that it
// serves the parameters the descriptor files describe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "config/DescriptorFile.h"
#include "sim/ParamTable.h"
#include "sim/SimConfig.h"

// One entry per AT parameter of the descriptor (first of a command; "()" and command buttons
// left out): "N" read-only numbers, "C" the item numbers, "E" its range, "S" texts or byte
// strings of its lengths, factory defaults from the descriptor's defaults. The identity and
// format queries every firmware answers (CF, VR, HV, SH, SL) come from DefaultParamTable()
// when the descriptor does not list them.
ParamTable ParamTableFromDescriptor(const SDescriptorContent& content);

// The non-AT block: the header's block size, each "::" default at its offset, low byte first.
std::vector<std::uint8_t> ConfigBlockFromDescriptor(const SDescriptorContent& content);

// Reads a descriptor file into config.params and config.configBlock; false (config
// untouched) when the file cannot be read whole.
bool LoadDescriptorParams(const std::filesystem::path& path, SSimConfig& config);
