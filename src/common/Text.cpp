// Text helpers.
#include "common/Text.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
}  // namespace

// Each char is passed to toupper as unsigned char, because a negative value other than EOF is
// undefined there. The mapping follows the current C locale.
std::string ToUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Strings of different length are unequal at once. Otherwise single bytes are compared after
// toupper, so a multibyte character counts as a run of separate bytes.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string TrimLeft(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return std::string(text.substr(i));
}

std::string TrimRight(std::string_view text) {
    std::size_t n = text.size();
    while (n > 0 && IsBlank(text[n - 1]))
        --n;
    return std::string(text.substr(0, n));
}

// Blanks here are space, tab, CR and LF, so Trim also removes line ends.
std::string Trim(std::string_view text) {
    return TrimLeft(TrimRight(text));
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The first vsnprintf, given a null buffer, only measures the length. It consumes its va_list,
// hence the copy, which keeps args intact for the second call; that call writes n characters plus
// the terminator. A negative n (a formatting error) or an empty result gives an empty string.
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        out.assign(buffer.data(), static_cast<std::size_t>(n));
    }
    va_end(args);
    return out;
}

// Any run of CR and LF ends a line and empty lines are dropped, so "a\r\n\r\nb" gives "a" and "b".
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!line.empty())
                lines.push_back(std::move(line));
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

// Only '\n' counts as a line end, so text ending in a lone '\r' still gains "\r\n".
std::string WithLineEnd(std::string text) {
    if (!text.empty() && text.back() != '\n')
        text += "\r\n";
    return text;
}
