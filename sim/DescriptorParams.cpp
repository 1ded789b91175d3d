// Simulator parameters from descriptors.
#include "sim/DescriptorParams.h"

#include <limits>

#include "common/Text.h"
#include "config/DescriptorNumbers.h"
#include "config/ValueRules.h"
#include "sim/ParamCodec.h"

namespace {

constexpr std::uint64_t kAnyNumber = std::numeric_limits<std::uint64_t>::max();
constexpr const char* kBuiltIns[] = {"CF", "VR", "HV", "SH", "SL"};

std::uint64_t Length(std::int64_t value) {
    return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

bool DefFor(const ModemParameter& p, SParamDef& def) {
    def.name = ToUpper(p.command);
    def.writeOnly = IsWriteOnlyParam(def.name);
    def.defaultValue = SParamValue::Number(ReadHexNumber(p.defaultValue));
    switch (TypeOfSpec(p.valueSpec)) {
        case SpecType::Button:
            return false;
        case SpecType::ReadOnly:
            def.max = kAnyNumber;
            def.readOnly = true;
            return true;
        case SpecType::Choice: {
            const std::size_t items = ChoiceItems(p.valueSpec).size();
            def.max = items ? items - 1 : 0;
            return true;
        }
        case SpecType::Range: {
            const SRange range = ParseRange(p.valueSpec);
            def.min = range.low;
            def.max = range.high;
            return true;
        }
        case SpecType::String: {
            const SStringSpec s = ParseStringSpec(p.valueSpec);
            def.min = Length(s.min);
            def.max = Length(s.max);
            if (s.IsHex()) {
                // Lengths count hexadecimal characters; the modem keeps bytes.
                def.kind = ParamKind::Bytes;
                def.min = (def.min + 1) / 2;
                def.max = (def.max + 1) / 2;
            } else {
                def.kind = ParamKind::Text;
            }
            def.defaultValue = SParamValue::Text({});
            SParamValue value;
            if (ParseAtValue(def, p.defaultValue, value))
                def.defaultValue = value;
            return true;
        }
        case SpecType::Unknown:
            break;
    }
    def.max = kAnyNumber;
    return true;
}

}  // namespace

ParamTable ParamTableFromDescriptor(const SDescriptorContent& content) {
    ParamTable table;
    for (const SParsedRecord& record : content.records) {
        const ModemParameter& p = record.parameter;
        if (p.kind != RecordKind::AtParameter || p.IsPseudo() || p.command.empty())
            continue;
        SParamDef def;
        if (!FindParam(table, p.command) && DefFor(p, def))
            table.push_back(std::move(def));
    }
    const ParamTable defaults = DefaultParamTable();
    for (const char* name : kBuiltIns)
        if (!FindParam(table, name))
            if (const SParamDef* def = FindParam(defaults, name))
                table.push_back(*def);
    return table;
}

std::vector<std::uint8_t> ConfigBlockFromDescriptor(const SDescriptorContent& content) {
    std::vector<std::uint8_t> block(content.header.nonAtBlockSize, 0);
    for (const SParsedRecord& record : content.records) {
        const ModemParameter& p = record.parameter;
        if (!p.IsNonAt() || p.byteCount < 1 || p.byteCount > 4)
            continue;
        if (std::size_t{p.offset} + p.byteCount > block.size())
            continue;
        const std::uint64_t value = ReadHexNumber(p.defaultValue);
        for (std::size_t i = 0; i < p.byteCount; ++i)
            block[p.offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return block;
}

bool LoadDescriptorParams(const std::filesystem::path& path, SSimConfig& config) {
    SDescriptorContent content;
    if (ReadDescriptorFile(path, {}, content) != kLoadOk ||
        content.headerStatus != HeaderStatus::Complete)
        return false;
    config.params = ParamTableFromDescriptor(content);
    config.configBlock = ConfigBlockFromDescriptor(content);
    return true;
}
