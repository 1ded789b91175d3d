// Simulator parameters from descriptor files, read from the file format on the modem's side.
#include "sim/DescriptorParams.h"

#include <array>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "common/Text.h"
#include "sim/DescriptorText.h"
#include "sim/ParamCodec.h"

namespace {

constexpr std::uint64_t kAnyNumber = std::numeric_limits<std::uint64_t>::max();
constexpr const char* kBuiltIns[] = {"CF", "VR", "HV", "SH", "SL"};

constexpr std::size_t kHeaderTokens = 9;
constexpr std::size_t kTypeNumberToken = 2;
constexpr std::size_t kBlockSizeToken = 7;
constexpr std::uint64_t kMaxByteCount = 4;

// Records that hold no AT parameter, by their first token, and the tokens that follow it; an
// AT parameter's record has kAtRecordLength more.
struct SOtherRecord {
    std::string_view first;
    std::size_t length;
};
constexpr SOtherRecord kOtherRecords[] = {
    {"H", 2},        {"L", 2}, {"::", 6}, {"HARDWARE_VERSION", 4}, {"SOFTWARE_COMPATABLITY", 4},
    {"CHECKSUM", 4},
};
constexpr std::size_t kAtRecordLength = 4;
constexpr std::size_t kMostRecordTokens = 6;
using RecordFields = std::array<std::string, kMostRecordTokens>;

const SOtherRecord* OtherRecord(std::string_view first) {
    for (const SOtherRecord& record : kOtherRecords)
        if (record.first == first)
            return &record;
    return nullptr;
}

// The ";"-separated fields of a value rule after its type letter.
std::vector<std::string> RuleFields(std::string_view rule) {
    std::vector<std::string> fields;
    std::size_t at = rule.find(';');
    while (at != std::string_view::npos) {
        const std::size_t next = rule.find(';', at + 1);
        fields.emplace_back(rule.substr(
            at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1));
        at = next;
    }
    return fields;
}

// A range bound: hexadecimal, with or without "0X", a trailing "H" ignored.
std::uint64_t Bound(std::string_view text) {
    std::string bound = TrimLeft(text);
    if (bound.starts_with("0X"))
        bound.erase(0, 2);
    return HexDigitsValue(bound);
}

std::uint64_t Length(std::string_view field) {
    const std::int64_t length = DecimalNumber(field);
    return length < 0 ? 0 : static_cast<std::uint64_t>(length);
}

std::uint64_t DefaultNumber(std::string_view token) {
    return HexDigitsValue(DefaultHexText(token));
}

// The AT text of a string default: an ";ASCII;" string written "0x2B" is the one character
// "+", other ASCII defaults are taken as written, any other default is hexadecimal text.
std::string StringDefault(std::string_view rule, std::string_view token) {
    if (rule.find(";ASCII;") == std::string_view::npos)
        return DefaultHexText(token);
    if (token.find("0x") == std::string_view::npos)
        return std::string(token);
    return std::string(1, static_cast<char>(DefaultNumber(token)));
}

// The entry for an AT parameter; false for a command button, which holds no value.
bool DefFor(const std::string& command, std::string_view defaultToken, std::string_view ruleToken,
            SParamDef& def) {
    const std::string rule = ToUpper(TrimLeft(ruleToken));
    const std::vector<std::string> fields = RuleFields(rule);
    def.name = ToUpper(command);
    def.writeOnly = IsWriteOnlyParam(def.name);
    def.defaultValue = SParamValue::Number(DefaultNumber(defaultToken));
    def.max = kAnyNumber;
    switch (rule.empty() ? '\0' : rule.front()) {
        case 'B':
            return false;
        case 'N':
            def.readOnly = true;
            return true;
        case 'C': {
            std::size_t items = fields.size();
            if (items > 0 && fields.back().empty())
                --items;
            def.max = items > 0 ? items - 1 : 0;
            return true;
        }
        case 'E': {
            const std::string range = fields.empty() ? std::string() : fields.front();
            const std::size_t dash = range.find('-');
            def.min = Bound(range.substr(0, dash));
            if (dash != std::string::npos)
                def.max = Bound(range.substr(dash + 1));
            return true;
        }
        case 'S': {
            def.min = fields.size() > 0 ? Length(fields[0]) : 0;
            def.max = fields.size() > 1 ? Length(fields[1]) : 0;
            def.kind = ParamKind::Text;
            if (fields.size() > 2 && fields[2] == "HEX") {
                // Lengths count hexadecimal characters; the modem keeps bytes.
                def.kind = ParamKind::Bytes;
                def.min = (def.min + 1) / 2;
                def.max = (def.max + 1) / 2;
            }
            SParamValue value;
            def.defaultValue = ParseAtValue(def, StringDefault(rule, defaultToken), value)
                                   ? value
                                   : SParamValue::Text({});
            return true;
        }
        default:
            return true;
    }
}

// Places a non-AT default into the block, low byte first; false for a byte count above 4.
bool PlaceInBlock(const RecordFields& fields, std::vector<std::uint8_t>& block) {
    const std::size_t offset = DescriptorNumber(fields[0]) & 0xFF;
    const std::uint64_t count = DescriptorNumber(fields[1]);
    if (count > kMaxByteCount)
        return false;
    if (offset + count > block.size())
        return true;
    const std::uint64_t value = DefaultNumber(fields[2]);
    for (std::size_t i = 0; i < count; ++i)
        block[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return true;
}

}  // namespace

std::optional<SSimDescriptor> ReadSimDescriptor(std::string_view text) {
    std::vector<std::string> tokens = DescriptorTokens(text);
    if (tokens.size() < kHeaderTokens || tokens[kTypeNumberToken].empty())
        return std::nullopt;
    SSimDescriptor descriptor;
    descriptor.configBlock.assign(DescriptorNumber(tokens[kBlockSizeToken]) & 0xFFFF, 0);

    std::size_t at = kHeaderTokens;
    while (at < tokens.size()) {
        const std::string first = tokens[at++];
        const SOtherRecord* other = OtherRecord(first);
        // A record cut short by the end of the file reads its missing tokens as empty.
        RecordFields fields;
        const std::size_t length = other ? other->length : kAtRecordLength;
        for (std::size_t i = 0; i < length && at < tokens.size(); ++i)
            fields[i] = std::move(tokens[at++]);

        if (first == "::" && !PlaceInBlock(fields, descriptor.configBlock))
            return std::nullopt;
        if (other || first == "()" || first.empty() || FindParam(descriptor.params, first))
            continue;
        SParamDef def;
        if (DefFor(first, fields[0], fields[2], def))
            descriptor.params.push_back(std::move(def));
    }

    const ParamTable defaults = DefaultParamTable();
    for (const char* name : kBuiltIns)
        if (!FindParam(descriptor.params, name))
            if (const SParamDef* def = FindParam(defaults, name))
                descriptor.params.push_back(*def);
    return descriptor;
}

bool LoadDescriptorParams(const std::filesystem::path& path, SSimConfig& config) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad())
        return false;
    std::optional<SSimDescriptor> descriptor = ReadSimDescriptor(text);
    if (!descriptor)
        return false;
    config.params = std::move(descriptor->params);
    config.configBlock = std::move(descriptor->configBlock);
    return true;
}
