// Descriptor body records: a state machine over the tokens after the header.
#include "config/DescriptorFile.h"

#include <fstream>
#include <span>

#include "common/Text.h"
#include "config/DescriptorNumbers.h"
#include "config/DescriptorTokenizer.h"

namespace {

// Each record reads its tokens after the first in a fixed order of these fields, chosen by the
// record's kind through FieldsOf.
enum class Field { Name, Help, Offset, ByteCount, Default, Spec, Text, Number };

// A category or sub-category reads a name and a help text; an AT record reads default, name, spec
// and help; a non-AT record puts an offset and a byte count before those four.
constexpr Field kGroupFields[] = {Field::Name, Field::Help};
constexpr Field kAtFields[] = {Field::Default, Field::Name, Field::Spec, Field::Help};
constexpr Field kNonAtFields[] = {Field::Offset, Field::ByteCount, Field::Default,
                                  Field::Name,   Field::Spec,      Field::Help};
// A version line reads one text and three numbers; the checksum line reads four numbers, which
// Fill stores into start, end, address and width in that order.
constexpr Field kLineFields[] = {Field::Text, Field::Number, Field::Number, Field::Number};
constexpr Field kChecksumFields[] = {Field::Number, Field::Number, Field::Number, Field::Number};

// AtParameter and Hidden, and any kind the switch does not list, fall out of the switch and get
// the AT field order.
std::span<const Field> FieldsOf(RecordKind kind) {
    switch (kind) {
        case RecordKind::Category:
        case RecordKind::SubCategory:
            return kGroupFields;
        case RecordKind::NonAtParameter:
            return kNonAtFields;
        case RecordKind::HardwareVersion:
        case RecordKind::SoftwareCompatibility:
            return kLineFields;
        case RecordKind::Checksum:
            return kChecksumFields;
        case RecordKind::AtParameter:
        case RecordKind::Hidden:
            break;
    }
    return kAtFields;
}

// The first token of a record picks its kind by exact, case-sensitive comparison; any other token
// starts an AT parameter whose command is that token, so Hidden never comes from here.
RecordKind KindOf(const std::string& first) {
    if (first == "H")
        return RecordKind::Category;
    if (first == "L")
        return RecordKind::SubCategory;
    if (first == kNonAtCommand)
        return RecordKind::NonAtParameter;
    if (first == "HARDWARE_VERSION")
        return RecordKind::HardwareVersion;
    if (first == "SOFTWARE_COMPATABLITY")
        return RecordKind::SoftwareCompatibility;
    if (first == "CHECKSUM")
        return RecordKind::Checksum;
    return RecordKind::AtParameter;
}

// The last entry of content_.records is the record being filled, and field_ counts the tokens it
// has taken. global_ outlives each record: a sub-category sets it and every later AT parameter
// copies it.
class CBodyParser {
  public:
    CBodyParser(const CarriedValues& carried, SDescriptorContent& content)
        : carried_(carried), content_(content) {}

    // False when the token ends the load with an error.
    bool Take(const std::string& token) {
        // A new record starts with the very first token and after each complete record. For
        // example "H", name, help fills a category, and the fourth token starts the next record.
        if (content_.records.empty() || field_ >= FieldsOf(Current().kind).size()) {
            Start(token);
            return true;
        }
        const Field field = FieldsOf(Current().kind)[field_];
        // The index is taken before the increment, so the first Number field gets 0. A version
        // line's text does not advance it, so its three numbers land at 0 to 2.
        const std::size_t numberIndex = numberIndex_;
        ++field_;
        if (field == Field::Number)
            ++numberIndex_;
        return Fill(field, numberIndex, token);
    }

  private:
    // Take calls Fill only after Start has pushed a record, so back() always has an element here.
    ModemParameter& Current() { return content_.records.back().parameter; }

    // An AT record keeps its first token as its command, gets offset 255 and takes the current
    // global flag. A non-AT record gets the shared non-AT command and counts toward nonAtCount.
    void Start(const std::string& token) {
        SParsedRecord record;
        ModemParameter& p = record.parameter;
        p.kind = KindOf(token);
        switch (p.kind) {
            case RecordKind::AtParameter:
                p.command = token;
                p.offset = 255;
                p.global = global_;
                break;
            case RecordKind::NonAtParameter:
                p.command = kNonAtCommand;
                ++content_.nonAtCount;
                break;
            default:
                break;
        }
        content_.records.push_back(std::move(record));
        field_ = 0;
        numberIndex_ = 0;
        // These are reset for each record, so Spec never sees the raw default of an earlier
        // record.
        rawDefault_.clear();
    }

    bool Fill(Field field, std::size_t numberIndex, const std::string& token) {
        ModemParameter& p = Current();
        switch (field) {
            case Field::Name:
                p.name = token;
                content_.records.back().named = true;
                // A sub-category named "GLOBAL" in any case turns the flag on and any other
                // sub-category name turns it off; a category leaves it as it is.
                if (p.kind == RecordKind::SubCategory)
                    global_ = ToUpper(token) == "GLOBAL";
                break;
            case Field::Help:
                p.helpText = token;
                break;
            case Field::Offset:
                // Only the low eight bits are kept, so "0x1FF" gives 0xFF.
                p.offset = static_cast<std::uint8_t>(ReadDescriptorNumber(token) & 0xFF);
                break;
            case Field::ByteCount: {
                const std::uint64_t count = ReadDescriptorNumber(token);
                if (count > 4) {
                    // The unfinished record goes: a size above 4 cannot be decoded. A count
                    // of 0 loads; such a parameter takes no bytes of the block.
                    content_.records.pop_back();
                    // Only non-AT records have a ByteCount field, so this undoes the increment
                    // made in Start.
                    --content_.nonAtCount;
                    return false;
                }
                p.byteCount = static_cast<std::uint8_t>(count);
                break;
            }
            case Field::Default:
                // The raw token is kept because Spec comes after Default and may rebuild the
                // default from it.
                rawDefault_ = token;
                p.defaultValue = NormaliseDefault(token);
                // A value saved under the same command replaces the current value. Non-AT records
                // all share one command, so they are left out.
                if (!p.IsNonAt())
                    if (auto saved = carried_.find(p.command); saved != carried_.end())
                        p.currentValue = saved->second;
                break;
            case Field::Spec:
                // For a spec starting with "S" that contains ";ASCII;", the default is rebuilt
                // from the raw token. A raw "0x2B" then becomes one character instead of the "2B"
                // that NormaliseDefault gives.
                p.valueSpec = ToUpper(TrimLeft(token));
                if (!p.valueSpec.empty() && p.valueSpec[0] == 'S' &&
                    p.valueSpec.find(";ASCII;") != std::string::npos)
                    p.defaultValue = AsciiDefault(rawDefault_);
                if (p.IsNonAt() && p.offset == 0)
                    p.valueSpec = "E;0-0x7FFF";
                break;
            case Field::Text:
                Line().text = token;
                break;
            case Field::Number: {
                // The value is cut to 32 bits. A negative decimal arrives in two's complement, so
                // "-1" is stored as 0xFFFFFFFF.
                const auto value = static_cast<std::uint32_t>(ReadDescriptorNumber(token));
                if (p.kind == RecordKind::Checksum) {
                    SChecksumSettings& c = content_.checksum;
                    std::uint32_t* const slots[] = {&c.start, &c.end, &c.address, &c.width};
                    *slots[numberIndex] = value;
                } else {
                    Line().numbers[numberIndex] = value;
                }
                break;
            }
        }
        return true;
    }

    // Only version-line records read Text or Number fields here. Any kind other than
    // HardwareVersion goes to softwareCompatibility.
    SDescriptorLine& Line() {
        return Current().kind == RecordKind::HardwareVersion ? content_.hardwareVersion
                                                             : content_.softwareCompatibility;
    }

    const CarriedValues& carried_;
    SDescriptorContent& content_;
    std::size_t field_ = 0;
    std::size_t numberIndex_ = 0;
    std::string rawDefault_;
    bool global_ = false;
};

}  // namespace

std::string DescriptorLoadErrorText(int result, const std::filesystem::path& path) {
    switch (result) {
        case kLoadOk:
            return {};
        case kLoadByteCountOutOfRange:
            return "Number of bytes exceeds ranges of 1-4.\r\nCheck ini file";
        case kLoadCannotOpen:
            return Format("Unable to open configuration file %s", path.string().c_str());
        case kLoadEmptyTypeNumber:
            return Format("Configuration file %s has no modem type number.\r\nCheck ini file",
                          path.string().c_str());
    }
    // Codes the switch does not list are shown in hexadecimal.
    return Format("Unknown Error %x", static_cast<unsigned>(result));
}

int ParseDescriptor(std::streambuf* stream, const CarriedValues& carried,
                    SDescriptorContent& content) {
    // The content is reset first so nothing is left over from an earlier parse. An Incomplete
    // header means the stream has already ended, so the body loop below reads nothing.
    content = SDescriptorContent{};
    CDescriptorTokenizer tokens(stream);
    content.headerStatus = ReadDescriptorHeader(tokens, content.header);
    if (content.headerStatus == HeaderStatus::EmptyTypeNumber)
        return content.result = kLoadEmptyTypeNumber;
    CBodyParser body(carried, content);
    std::string token;
    // The loop stops at the end of the stream or at the first byte count above 4. Records read
    // before that stay in content.
    while (tokens.Next(token))
        if (!body.Take(token))
            return content.result = kLoadByteCountOutOfRange;
    content.endedInsideToken = tokens.EndedInsideToken();
    return content.result = kLoadOk;
}

int ReadDescriptorFile(const std::filesystem::path& path, const CarriedValues& carried,
                       SDescriptorContent& content) {
    // Binary mode hands the bytes to the tokenizer without newline translation.
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        // The content is cleared so the caller never sees records from an earlier load.
        content = SDescriptorContent{};
        return content.result = kLoadCannotOpen;
    }
    return ParseDescriptor(file.rdbuf(), carried, content);
}
