// Reading and writing the state file of the simulated modem.
#include "sim/StateFile.h"

#include <cerrno>
#include <fstream>
#include <sstream>

#include "common/AtomicFile.h"
#include "common/Text.h"
#include "sim/ParamCodec.h"

namespace {

// Written as the first line; ParseState skips it like any other '#' line.
constexpr const char* kHeader = "# korvane-modemsim non-volatile memory";

std::error_code Invalid() {
    return std::make_error_code(std::errc::invalid_argument);
}

}  // namespace

// Names the table does not know are left out. Each value is written as two uppercase hex digits
// per API byte, so bytes 0x00 0x1F give "001F", in the iteration order of values.
std::string FormatState(const ParamTable& table, const ParamValues& values) {
    std::string out = std::string(kHeader) + "\n";
    for (const auto& [name, value] : values) {
        const SParamDef* def = FindParam(table, name);
        if (!def)
            continue;
        out += name + "=";
        for (std::uint8_t b : EncodeApiValue(*def, value))
            out += Format("%02X", b);
        out += "\n";
    }
    return out;
}

// Lines are parsed into a separate map, and values is replaced only when the whole text parses, so
// on any error it is left untouched. Names are trimmed and uppercased and stored under the table's
// name, and a later line for the same name overwrites an earlier one.
std::error_code ParseState(const ParamTable& table, const std::string& text, ParamValues& values) {
    std::istringstream in(text);
    std::string line;
    ParamValues parsed;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            return Invalid();
        const std::string name = ToUpper(Trim(line.substr(0, eq)));
        const std::string hex = Trim(line.substr(eq + 1));
        // The hex is checked before the name is looked up, so a malformed value is an error even
        // for a parameter the table does not know.
        if (hex.size() % 2)
            return Invalid();
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            int hi = HexDigitValue(hex[i]);
            int lo = HexDigitValue(hex[i + 1]);
            if (hi < 0 || lo < 0)
                return Invalid();
            bytes.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
        }
        const SParamDef* def = FindParam(table, name);
        if (!def)
            continue;
        SParamValue value;
        if (!DecodeApiValue(*def, bytes, value))
            return Invalid();
        parsed[def->name] = value;
    }
    values = std::move(parsed);
    return {};
}

std::error_code SaveStateFile(const std::filesystem::path& path, const ParamTable& table,
                              const ParamValues& values) {
    return WriteFileAtomically(path, FormatState(table, values));
}

std::error_code LoadStateFile(const std::filesystem::path& path, const ParamTable& table,
                              ParamValues& values) {
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return error ? error : std::make_error_code(std::errc::no_such_file_or_directory);
    std::ifstream in(path, std::ios::binary);
    // If the open fails without setting errno, EIO is reported.
    if (!in)
        return {errno ? errno : EIO, std::generic_category()};
    std::stringstream content;
    content << in.rdbuf();
    return ParseState(table, content.str(), values);
}
