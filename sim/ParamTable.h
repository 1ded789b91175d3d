// The modem's parameter table: what parameters exist, their kind, range and factory default.
// A plain data structure so that it can be filled from descriptor files later.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class ParamKind { Number, Text, Bytes };

// A parameter value: numbers use number, text and byte strings use bytes.
struct SParamValue {
    std::uint64_t number = 0;
    std::string bytes;

    static SParamValue Number(std::uint64_t n) { return {n, {}}; }
    static SParamValue Text(std::string text) { return {0, std::move(text)}; }

    bool operator==(const SParamValue&) const = default;
};

struct SParamDef {
    std::string name;  // upper case, as it follows "AT"
    ParamKind kind = ParamKind::Number;
    std::uint64_t min = 0;  // smallest number, or shortest text / byte string
    std::uint64_t max = 0;  // largest number, or longest text / byte string
    SParamValue defaultValue;
    bool readOnly = false;   // the modem sets it; the host can only query it
    bool writeOnly = false;  // a secret (a key): set, never reported; a query answers OK
};

using ParamTable = std::vector<SParamDef>;

// A realistic table for a 2.4 GHz point-to-multipoint modem.
ParamTable DefaultParamTable();

// The modem's secrets, which it takes but never reports back: its encryption keys.
bool IsWriteOnlyParam(std::string_view name);

// The entry for name (case-insensitive), or nullptr.
const SParamDef* FindParam(const ParamTable& table, std::string_view name);
SParamDef* FindParam(ParamTable& table, std::string_view name);
