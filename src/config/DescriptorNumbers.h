// Number texts as descriptor files and value entries write them: the descriptor number rule,
// the type number conversion, default normalisation and plain hexadecimal / decimal readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Leading blanks skipped, then hexadecimal digits up to the first other character; none
// gives 0. With allowPrefix a "0x" or "0X" before the digits is passed over. Saturates.
std::uint64_t ReadHexNumber(std::string_view text, bool allowPrefix = false);

// Leading blanks skipped, an optional sign, then decimal digits up to the first other
// character; none gives 0. Saturates at the limits of 64 bits.
std::int64_t ReadDecimalNumber(std::string_view text);

// The descriptor number rule: upper-cased; when it contains "0X" those two characters are
// removed and the rest is read as hexadecimal, otherwise it is read as a signed decimal
// number (returned in two's complement).
std::uint64_t ReadDescriptorNumber(std::string_view token);

// The header's type number as stored: a leading letter gives its code minus 64 ("J" is
// "10"), a second character "X" makes the rest hexadecimal written back in decimal
// ("0X1A" is "26"), anything else stays. Empty when the token is empty (a damaged header).
std::optional<std::string> ConvertTypeNumber(std::string_view upperToken);

// A parameter default as stored: empty stays empty; a token containing "0x" (lower-case x)
// loses those two characters and stays as written; anything else is read as a signed
// decimal number and written as upper-case hexadecimal ("13" is "D").
std::string NormaliseDefault(std::string_view token);

// The default of a ";ASCII;" string parameter: with "0x" the one character of that code
// ("0x2B" is "+"), otherwise the token as written.
std::string AsciiDefault(std::string_view token);

bool IsHexDigit(char c);
// True when text is not empty and holds only hexadecimal digits.
bool IsHexText(std::string_view text);
