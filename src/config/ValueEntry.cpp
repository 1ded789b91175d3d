// Value edit rules and labels.
#include "config/ValueEntry.h"

#include <cctype>
#include <cstdint>

#include "common/Text.h"
#include "config/DescriptorNumbers.h"
#include "config/ModemParameter.h"
#include "config/ValueRules.h"

namespace {

// Label values longer than this are cut to this length and followed by "...".
constexpr std::size_t kLabelValueLength = 20;

bool IsDecimalText(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool IsPrintable(unsigned char c) {
    // Printable ASCII is 0x20 through 0x7E.
    return c >= 0x20 && c < 0x7F;
}

std::string Decimal(std::uint64_t value) {
    return std::to_string(value);
}

// Whether a stored value can be shown as a number: hexadecimal digits that fit 64 bits.
bool IsNumberValue(std::string_view value) {
    // Sixteen hexadecimal digits are the most that fit in 64 bits.
    return IsHexText(value) && value.size() <= 16;
}

std::string Cut(std::string_view value) {
    if (value.size() <= kLabelValueLength)
        return std::string(value);
    return std::string(value.substr(0, kLabelValueLength)) + "...";
}

}  // namespace

bool AcceptNumberText(std::string_view text, bool hexDisplay, std::string_view parameterName) {
    // In decimal display the Command Sequence Character is typed as the character itself, so any
    // character passes.
    if (!hexDisplay && parameterName == kCommandSequenceCharacter)
        return true;
    for (char c : ToUpper(text)) {
        if (c >= '0' && c <= '9')
            continue;
        if (hexDisplay && c >= 'A' && c <= 'F')
            continue;
        return false;
    }
    return true;
}

bool ValidateEntry(std::string_view valueSpec, std::string_view command, std::string_view text,
                   bool hexDisplay) {
    // An empty entry is valid.
    if (text.empty())
        return true;
    if (TypeOfSpec(valueSpec) == SpecType::String) {
        const SStringSpec s = ParseStringSpec(valueSpec);
        // The special value passes before the length and character checks.
        if (text == s.special)
            return true;
        if (s.IsAscii())
            for (char c : text)
                if (!IsPrintable(static_cast<unsigned char>(c)))
                    return false;
        const auto length = static_cast<std::int64_t>(text.size());
        return s.min <= length && length <= s.max;
    }
    const SRange range = ParseRange(valueSpec);
    // The entry may be no longer than the high bound written in the current base. For high 0xFF
    // that is "FF" (2) in hexadecimal and "255" (3) in decimal, so "0255" fails.
    const std::size_t longest =
        (hexDisplay ? Format("%llX", static_cast<unsigned long long>(range.high))
                    : Decimal(range.high))
            .size();
    if (text.size() > longest)
        return false;
    std::uint64_t value = 0;
    if (hexDisplay) {
        if (!IsHexText(text))
            return false;
        value = ReadHexNumber(text);
    } else if (command == "CC") {
        // For command "CC" in decimal display, the value is the code of the first character.
        value = static_cast<unsigned char>(text[0]);
    } else {
        if (!IsDecimalText(text))
            return false;
        value = static_cast<std::uint64_t>(ReadDecimalNumber(text));
    }
    return range.low <= value && value <= range.high;
}

std::string DecimalEntryToValue(std::string_view text, bool commandSequenceCharacter) {
    if (text.empty())
        return {};
    if (commandSequenceCharacter)
        return Format("%X", static_cast<unsigned>(static_cast<unsigned char>(text[0])));
    // A decimal entry is stored as upper-case hexadecimal, so "255" gives "FF".
    return Format("%llX", static_cast<unsigned long long>(ReadDecimalNumber(text)));
}

std::string ValueToEditText(std::string_view value, bool hexDisplay, std::string_view command) {
    // Values that are not numbers, such as "ERROR" or anything over 16 digits, are shown exactly
    // as stored.
    if (value.empty() || hexDisplay || !IsNumberValue(value))
        return std::string(value);
    const std::uint64_t number = ReadHexNumber(value);
    // For "CC", only the low byte is shown, as a character.
    if (command == "CC")
        return std::string(1, static_cast<char>(number & 0xFF));
    return Decimal(number);
}

std::string ConvertEditText(std::string_view text, bool toHex) {
    if (text.empty())
        return {};
    if (toHex)
        return Format("%llX", static_cast<unsigned long long>(ReadDecimalNumber(text)));
    return Decimal(ReadHexNumber(text));
}

std::string LabelValuePart(const ModemParameter& p, bool hexDisplay) {
    const std::string& value = p.currentValue;
    if (value.empty())
        return {};
    // Texts (string parameters, a refused "ERROR") stay texts in decimal display.
    if (hexDisplay || TypeOfSpec(p.valueSpec) == SpecType::String || !IsNumberValue(value))
        return "(" + Cut(value) + ") ";
    const std::uint64_t number = ReadHexNumber(value);
    // The Command Sequence Character is shown as its character only when it fits a byte and is
    // printable; otherwise it falls back to decimal.
    if (p.name == kCommandSequenceCharacter && number <= 0xFF &&
        IsPrintable(static_cast<unsigned char>(number)))
        return "(" + std::string(1, static_cast<char>(number)) + ") ";
    return "(" + Decimal(number) + ") ";
}

std::string ParameterLabel(const ModemParameter& p, bool hexDisplay) {
    // Pseudo items show only their name.
    if (p.IsPseudo())
        return p.name;
    const std::string value = LabelValuePart(p, hexDisplay);
    // Non-AT items have no command part. With a value, the label reads "(5)  - name", since the
    // value part already ends in a space.
    if (p.IsNonAt())
        return value + (value.empty() ? "" : " - ") + p.name;
    // AT items read like "(2B) CC - name" in hexadecimal display, or "CC - name" with no value.
    return value + p.command + " - " + p.name;
}
