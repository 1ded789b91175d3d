// The simulated modem's non-volatile memory in a text file: one "NAME=HEX" line per stored
// parameter, the value in its API byte form, so any text or byte string survives.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "sim/ParamStore.h"

std::string FormatState(const ParamTable& table, const ParamValues& values);
// Unknown names are skipped (the table may have changed); a malformed line or a value that
// does not fit its parameter is an error.
std::error_code ParseState(const ParamTable& table, const std::string& text, ParamValues& values);

std::error_code SaveStateFile(const std::filesystem::path& path, const ParamTable& table,
                              const ParamValues& values);
// ENOENT when there is no file yet.
std::error_code LoadStateFile(const std::filesystem::path& path, const ParamTable& table,
                              ParamValues& values);
