// Value spec fields.
#include "config/ValueRules.h"

#include "common/Text.h"
#include "config/DescriptorNumbers.h"

namespace {

// Splits on every ';' and keeps empty fields: "a;;b" gives "a", "", "b", and an empty text gives
// one empty field.
std::vector<std::string> SplitFields(std::string_view text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(';', start);
        // When no ';' remains, substr with npos takes the rest of the text.
        fields.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return fields;
}

// Removes every 'H' or 'h', so a bound written "0FFH" reads as "0FF".
std::string WithoutH(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != 'H' && c != 'h')
            out.push_back(c);
    return out;
}

// A bound as typed in a value spec: blanks, an optional "0X", hexadecimal digits.
std::uint64_t ReadBound(std::string_view text) {
    return ReadHexNumber(text, true);
}

}  // namespace

// Only the first character decides the type; anything other than N, C, E, S or B is Unknown.
SpecType TypeOfSpec(std::string_view valueSpec) {
    if (valueSpec.empty())
        return SpecType::Unknown;
    switch (valueSpec[0]) {
        case 'N':
            return SpecType::ReadOnly;
        case 'C':
            return SpecType::Choice;
        case 'E':
            return SpecType::Range;
        case 'S':
            return SpecType::String;
        case 'B':
            return SpecType::Button;
    }
    return SpecType::Unknown;
}

// Read-only and unknown specs get no editor.
EditorKind EditorForSpec(std::string_view valueSpec) {
    switch (TypeOfSpec(valueSpec)) {
        case SpecType::Choice:
            return EditorKind::ChoiceList;
        case SpecType::Range:
            return EditorKind::ValueEdit;
        case SpecType::String:
        case SpecType::Button:
            return EditorKind::SetButton;
        case SpecType::ReadOnly:
        case SpecType::Unknown:
            break;
    }
    return EditorKind::None;
}

// Items are the fields after the first ';'. A trailing ';' would add an empty last field, which is
// dropped: "C;OFF;ON;" gives OFF and ON.
std::vector<std::string> ChoiceItems(std::string_view valueSpec) {
    const std::size_t first = valueSpec.find(';');
    if (first == std::string_view::npos)
        return {};
    std::vector<std::string> items = SplitFields(valueSpec.substr(first + 1));
    if (!items.empty() && items.back().empty())
        items.pop_back();
    return items;
}

SRange ParseRange(std::string_view valueSpec) {
    // The first two characters of the spec are skipped. The bounds are read on either side of the
    // first '-'; without a dash, high keeps its default.
    std::string text = valueSpec.size() > 2 ? std::string(valueSpec.substr(2)) : std::string();
    for (char& c : text)
        if (c == ';')
            c = ' ';
    text = WithoutH(ToUpper(text));
    SRange range;
    const std::size_t dash = text.find('-');
    range.low = ReadBound(std::string_view(text).substr(0, dash));
    if (dash != std::string::npos)
        range.high = ReadBound(std::string_view(text).substr(dash + 1));
    return range;
}

// For "E,00-FFH;dB", hexadecimal display gives "00-FF  dB" and decimal display gives "0-255  dB".
// Text after the first ';' is appended unchanged after two spaces.
std::string RangeText(std::string_view valueSpec, bool hexDisplay) {
    if (valueSpec.size() <= 2)
        return {};
    const std::string_view fields = valueSpec.substr(2);
    const std::size_t end = fields.find(';');
    const std::string_view range = fields.substr(0, end);
    std::string text;
    if (hexDisplay) {
        text = WithoutH(range);
    } else {
        const std::string upper = WithoutH(ToUpper(range));
        const std::size_t dash = upper.find('-');
        text = std::to_string(ReadBound(std::string_view(upper).substr(0, dash)));
        if (dash != std::string::npos)
            text += "-" + std::to_string(ReadBound(std::string_view(upper).substr(dash + 1)));
    }
    if (end != std::string_view::npos)
        text += "  " + std::string(fields.substr(end + 1));
    return text;
}

// After the first two characters, fields are min;max;kind;special, so "S,1;8;HEX;NONE" gives min
// 1, max 8, kind "HEX", special "NONE". Missing fields keep their defaults.
SStringSpec ParseStringSpec(std::string_view valueSpec) {
    SStringSpec s;
    if (valueSpec.size() <= 2)
        return s;
    const std::vector<std::string> fields = SplitFields(valueSpec.substr(2));
    if (fields.size() > 0)
        s.min = ReadDecimalNumber(fields[0]);
    if (fields.size() > 1)
        s.max = ReadDecimalNumber(fields[1]);
    if (fields.size() > 2)
        s.kind = fields[2];
    if (fields.size() > 3)
        s.special = fields[3];
    return s;
}

// The whole spec is searched, and "HEX" is checked before "ASCII", so a spec containing both
// counts as hexadecimal.
int KindOfSpec(std::string_view valueSpec) {
    if (TypeOfSpec(valueSpec) != SpecType::String)
        return kKindNumber;
    if (valueSpec.find("HEX") != std::string_view::npos)
        return kKindHex;
    if (valueSpec.find("ASCII") != std::string_view::npos)
        return kKindAscii;
    return kKindNumber;
}

// Any kind other than ASCII or hexadecimal maps to Number.
ValueFormat FormatOfKind(int kind) {
    switch (kind) {
        case kKindAscii:
            return ValueFormat::Text;
        case kKindHex:
            return ValueFormat::Hex;
    }
    return ValueFormat::Number;
}

std::string SetButtonCaption(std::string_view valueSpec) {
    return ButtonActionForSpec(valueSpec) == ButtonAction::AccessPointScan ? "Scan" : "Set";
}

ButtonAction ButtonActionForSpec(std::string_view valueSpec) {
    if (TypeOfSpec(valueSpec) != SpecType::Button)
        return ButtonAction::SetString;
    // A button spec with '0' as its third character scans, as in "B;0". Any other button spec,
    // including one shorter than three characters, shows the function message.
    return valueSpec.size() > 2 && valueSpec[2] == '0' ? ButtonAction::AccessPointScan
                                                       : ButtonAction::FunctionMessage;
}
