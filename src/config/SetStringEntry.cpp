// Set-string dialog logic.
#include "config/SetStringEntry.h"

#include "common/Text.h"
#include "config/DescriptorNumbers.h"

CSetStringEntry::CSetStringEntry(std::string_view valueSpec, std::string currentValue)
    : spec_(ParseStringSpec(valueSpec)), text_(std::move(currentValue)) {}

bool CSetStringEntry::AcceptTypedCharacter(char c) const {
    const auto code = static_cast<unsigned char>(c);
    // Non-hexadecimal specs accept every character. Hexadecimal specs take digits and A-F plus
    // control codes below 0x20 and DEL (0x7F).
    return !spec_.IsHex() || IsHexDigit(c) || code < 0x20 || code == 0x7F;
}

bool CSetStringEntry::OkEnabled() const {
    if (spec_.IsHex())
        for (char c : text_)
            if (!IsHexDigit(c))
                return false;
    const auto length = static_cast<std::int64_t>(text_.size());
    // Empty text always enables OK. For example, with min 2 and max 8, "ABC" (length 3) passes,
    // and the special value passes whatever its length.
    return text_.empty() || (spec_.min <= length && length <= spec_.max) || text_ == spec_.special;
}

std::string CSetStringEntry::Result() const {
    // The hexadecimal edit converts to upper case, pasted text included.
    std::string value = spec_.IsHex() ? ToUpper(text_) : text_;
    if (!spec_.IsHex() || value.size() % 2 == 0)
        return value;
    // Odd lengths are evened out: "0AB" becomes "AB", "ABC" becomes "0ABC", and a single "0"
    // becomes "00".
    if (value.size() > 1 && value[0] == '0')
        value.erase(0, 1);
    else
        value.insert(value.begin(), '0');
    return value;
}
