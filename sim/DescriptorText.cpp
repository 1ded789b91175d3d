// Tokens and number forms of descriptor text, as the simulated modem reads them.
#include "sim/DescriptorText.h"

#include <limits>

#include "common/Text.h"

namespace {

// The saturation value of HexDigitsValue: once reached it stays, because any further digit again
// finds the value above kMax >> 4.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Only spaces and tabs count as blanks, so a leading newline or carriage return ends the number at
// once and gives 0.
std::string_view SkipBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

}  // namespace

std::int64_t DecimalNumber(std::string_view text) {
    text = SkipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The magnitude is capped at the int64 maximum so the cast and the negation below stay in
    // range. "-99999999999999999999" therefore gives -INT64_MAX, not INT64_MIN.
    constexpr std::uint64_t kLimit = std::numeric_limits<std::int64_t>::max();
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // value > (kLimit - digit) / 10 holds exactly when value * 10 + digit would pass kLimit. A
        // value already at kLimit keeps passing the test, so it stays there.
        value = value > (kLimit - digit) / 10 ? kLimit : value * 10 + digit;
    }
    const auto magnitude = static_cast<std::int64_t>(value);
    return negative ? -magnitude : magnitude;
}

std::vector<std::string> DescriptorTokens(std::string_view text) {
    std::vector<std::string> tokens;
    std::size_t at = 0;
    for (;;) {
        const std::size_t open = text.find('[', at);
        if (open == std::string_view::npos)
            break;
        const std::size_t close = text.find(']', open + 1);
        if (close == std::string_view::npos)
            break;
        // The token is everything between this '[' and the next ']', so a second '[' is kept as a
        // byte: "[a[b]" gives "a[b".
        tokens.emplace_back(text.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    return tokens;
}

std::uint64_t HexDigitsValue(std::string_view text) {
    std::uint64_t value = 0;
    for (char c : SkipBlanks(text)) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            break;
        // A value above kMax >> 4 would lose its top bits on the shift, so it saturates instead.
        // For example, seventeen 'F' digits give kMax.
        value = value > (kMax >> 4) ? kMax : value << 4 | static_cast<unsigned>(digit);
    }
    return value;
}

std::uint64_t DescriptorNumber(std::string_view token) {
    std::string upper = ToUpper(token);
    // The search runs on the upper-cased copy, so both "0x" and "0X" match wherever they stand.
    // "10x5" loses the pair, becomes "15" and reads as 0x15.
    const std::size_t prefix = upper.find("0X");
    if (prefix == std::string::npos)
        return static_cast<std::uint64_t>(DecimalNumber(upper));
    upper.erase(prefix, 2);
    return HexDigitsValue(upper);
}

std::string DefaultHexText(std::string_view token) {
    if (token.empty())
        return {};
    // Unlike DescriptorNumber, this looks only for "0x". "0X10" goes to DecimalNumber, which stops
    // at 'X' and yields "0".
    const std::size_t prefix = token.find("0x");
    if (prefix != std::string_view::npos) {
        std::string rest(token);
        rest.erase(prefix, 2);
        return rest;
    }
    // The signed result is printed as unsigned hexadecimal: "255" gives "FF" and "-1" gives
    // "FFFFFFFFFFFFFFFF".
    return Format("%llX", static_cast<unsigned long long>(DecimalNumber(token)));
}
