// The modem's own reading of a descriptor file's text: its bracketed tokens and the number
// forms they are written in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Every "[...]" token in order, its bytes as written; text outside brackets is skipped and a
// token still open at the end of the text is dropped.
std::vector<std::string> DescriptorTokens(std::string_view text);

// Leading blanks skipped, then hexadecimal digits up to the first other character (so a
// trailing "H" ends it); none gives 0, too many saturate.
std::uint64_t HexDigitsValue(std::string_view text);

// Leading blanks skipped, an optional sign, then decimal digits up to the first other
// character; none gives 0, too many saturate.
std::int64_t DecimalNumber(std::string_view text);

// Header numbers, non-AT offsets and byte counts: upper-cased; a "0X" anywhere is removed
// and the rest read as hexadecimal, otherwise the text is a signed decimal number (two's
// complement when negative).
std::uint64_t DescriptorNumber(std::string_view token);

// A parameter default as hexadecimal text: empty stays empty, a "0x" (lower-case x only) is
// removed and the rest kept as written, anything else is a signed decimal number written in
// hexadecimal.
std::string DefaultHexText(std::string_view token);
