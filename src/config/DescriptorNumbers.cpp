// Descriptor number rules.
#include "config/DescriptorNumbers.h"

#include <cctype>
#include <limits>

#include "common/Text.h"

namespace {

// The cast to unsigned char matters: std::isspace has undefined behaviour for negative char values
// other than EOF.
bool IsBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::size_t SkipBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return i;
}

}  // namespace

// A negative HexDigitValue marks a character that is not a hexadecimal digit.
bool IsHexDigit(char c) {
    return HexDigitValue(c) >= 0;
}

bool IsHexText(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (!IsHexDigit(c))
            return false;
    return true;
}

std::uint64_t ReadHexNumber(std::string_view text, bool allowPrefix) {
    std::size_t i = SkipBlanks(text);
    // A prefix needs two characters after the blanks, so a lone "0" is read as a digit.
    if (allowPrefix && i + 1 < text.size() && text[i] == '0' &&
        (text[i + 1] == 'x' || text[i + 1] == 'X'))
        i += 2;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = HexDigitValue(text[i]);
        if (digit < 0)
            break;
        // When another shift would push bits out, the value pins at the maximum and stays there,
        // because the maximum is always above kMax >> 4. Seventeen "F" digits give the maximum.
        value = value > (kMax >> 4) ? kMax : (value << 4) | static_cast<unsigned>(digit);
    }
    return value;
}

std::int64_t ReadDecimalNumber(std::string_view text) {
    std::size_t i = SkipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // The limit is 2^63, so "-9223372036854775808" is read exactly, while a positive value at the
    // limit is clamped to the int64 maximum.
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;  // magnitude of the lowest value
    std::uint64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        // The test keeps magnitude * 10 + digit at or below kLimit; anything larger is pinned to
        // kLimit.
        magnitude = magnitude > (kLimit - digit) / 10 ? kLimit : magnitude * 10 + digit;
    }
    if (negative)
        return magnitude >= kLimit ? std::numeric_limits<std::int64_t>::min()
                                   : -static_cast<std::int64_t>(magnitude);
    return magnitude >= kLimit ? std::numeric_limits<std::int64_t>::max()
                               : static_cast<std::int64_t>(magnitude);
}

std::uint64_t ReadDescriptorNumber(std::string_view token) {
    std::string upper = ToUpper(token);
    // "0X" is removed wherever it appears. For example "10x5" becomes "10X5", then "15", which
    // reads as 21.
    if (const std::size_t at = upper.find("0X"); at != std::string::npos) {
        upper.erase(at, 2);
        return ReadHexNumber(upper);
    }
    // A negative decimal becomes its two's complement, so "-1" gives all bits set.
    return static_cast<std::uint64_t>(ReadDecimalNumber(upper));
}

std::optional<std::string> ConvertTypeNumber(std::string_view upperToken) {
    if (upperToken.empty())
        return std::nullopt;
    const unsigned char first = static_cast<unsigned char>(upperToken[0]);
    // Only ASCII letters take the letter rule. The token is already upper-case, so "J" (74) gives
    // "10".
    if (first < 0x80 && std::isalpha(first))
        return std::to_string(first - 64);
    // "0X1A" has "X" as its second character, so "1A" is read as hexadecimal and written back as
    // "26".
    if (upperToken.size() > 1 && upperToken[1] == 'X')
        return std::to_string(ReadHexNumber(upperToken.substr(2)));
    return std::string(upperToken);
}

std::string NormaliseDefault(std::string_view token) {
    if (token.empty())
        return {};
    // Only a lower-case "0x" is matched here, and the digits after it are kept as written, without
    // being read as a number.
    if (const std::size_t at = token.find("0x"); at != std::string_view::npos) {
        std::string rest(token);
        rest.erase(at, 2);
        return rest;
    }
    const std::int64_t value = ReadDecimalNumber(token);
    // A negative value is written as 32 bits, so "-1" gives "FFFFFFFF". A non-negative value uses
    // all 64 bits.
    if (value < 0)
        return Format("%X", static_cast<unsigned>(static_cast<std::uint32_t>(value)));
    return Format("%llX", static_cast<unsigned long long>(value));
}

std::string AsciiDefault(std::string_view token) {
    if (const std::size_t at = token.find("0x"); at != std::string_view::npos) {
        std::string rest(token);
        rest.erase(at, 2);
        // Only the low eight bits of the hexadecimal value make the one character; text after the
        // digits is ignored.
        return std::string(1, static_cast<char>(ReadHexNumber(rest) & 0xFF));
    }
    return std::string(token);
}
