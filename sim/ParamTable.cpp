// The built-in parameter table and look-up by name.
#include "sim/ParamTable.h"

#include "common/Text.h"

namespace {

SParamDef Num(const char* name, std::uint64_t min, std::uint64_t max, std::uint64_t def,
              bool readOnly = false) {
    return {name, ParamKind::Number, min, max, SParamValue::Number(def), readOnly};
}

SParamDef Text(const char* name, std::uint64_t maxLength, const char* def) {
    return {name, ParamKind::Text, 0, maxLength, SParamValue::Text(def), false};
}

}  // namespace

ParamTable DefaultParamTable() {
    return {
        Num("ID", 0, 0xFFFF, 0x3332),        // PAN id
        Num("CH", 0x0B, 0x1A, 0x0C),         // channel
        Num("DH", 0, 0xFFFFFFFF, 0),         // destination address, high 32 bits
        Num("DL", 0, 0xFFFFFFFF, 0),         // destination address, low 32 bits
        Num("MY", 0, 0xFFFF, 0),             // own 16-bit address
        Text("NI", 20, " "),                 // node identifier
        Num("BD", 0, 7, 3),                  // line rate index: 3 = 9600
        Num("AP", 0, 2, 0),                  // 0 transparent, 1 API, 2 API with escaping
        Num("GT", 2, 0x0CE4, 0x3E8),         // guard time, ms
        Num("CC", 0, 0xFF, 0x2B),            // command character
        Num("CT", 2, 0xFFFF, 0x64),          // command-mode time-out, 100 ms units
        Num("PL", 0, 4, 4),                  // power level
        Num("RO", 0, 0xFF, 3),               // packetisation time-out, character times
        Num("CF", 0, 0xFF, 0),               // number format
        Num("RT", 0, 0xFF, 0),               // retries
        Num("VR", 0, 0xFFFF, 0x10A5, true),  // firmware version
        Num("HV", 0, 0xFFFF, 0x1846, true),  // hardware version
        Num("SH", 0, 0xFFFFFFFF, 0, true),   // serial number, high 32 bits
        Num("SL", 0, 0xFFFFFFFF, 0, true),   // serial number, low 32 bits
        Num("DB", 0, 0xFF, 0, true),         // RSSI of the last packet, -dBm
        Num("RS", 0, 0xFF, 0, true),         // the same, as some firmware names it
    };
}

bool IsWriteOnlyParam(std::string_view name) {
    return EqualsNoCase(name, "KY") || EqualsNoCase(name, "NK");
}

const SParamDef* FindParam(const ParamTable& table, std::string_view name) {
    for (const SParamDef& def : table)
        if (EqualsNoCase(def.name, name))
            return &def;
    return nullptr;
}

SParamDef* FindParam(ParamTable& table, std::string_view name) {
    for (SParamDef& def : table)
        if (EqualsNoCase(def.name, name))
            return &def;
    return nullptr;
}
