// Small text helpers shared by the parsers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::string ToUpper(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
std::string Trim(std::string_view text);
// The text with "\r\n" added when it is not empty and does not end with a line break.
std::string WithLineEnd(std::string text);

// The non-empty lines of a text whose lines end in CR LF, LF or CR, without their ends.
std::vector<std::string> SplitLines(std::string_view text);

// The value of a hexadecimal digit of either case, or -1.
int HexDigitValue(char c);

// Printf-style formatting into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
