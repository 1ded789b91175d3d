// Parameter values as they travel: AT text (hexadecimal numbers, plain text) and API bytes
// (big-endian numbers of minimal length, text as its characters).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/ParamTable.h"

bool InRange(const SParamDef& def, const SParamValue& value);

// Query answer without the CR: "3E8", "Node 7", "0A1B" for byte strings.
std::string FormatAtValue(const SParamDef& def, const SParamValue& value);
// False when the text is malformed or out of range.
bool ParseAtValue(const SParamDef& def, std::string_view text, SParamValue& value);

std::vector<std::uint8_t> EncodeApiValue(const SParamDef& def, const SParamValue& value);
// False when the bytes do not fit the parameter.
bool DecodeApiValue(const SParamDef& def, const std::vector<std::uint8_t>& bytes,
                    SParamValue& value);
