// FTP listing lines. A Unix line is found by its month, day and time-or-year fields, so that
// listings without a group column and names with blanks both read right.
#include "update/FtpListing.h"

#include <array>
#include <charconv>
#include <string>

namespace {

// A half-open byte range [begin, end) into the line, so a name can later be taken from its field's
// start to the line's end.
struct SField {
    std::size_t begin;
    std::size_t end;
};

// Splits on spaces and tabs; runs of blanks give no empty fields, so "a  b" gives {0,1} and {3,4}.
std::vector<SField> Fields(std::string_view line) {
    std::vector<SField> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            break;
        const std::size_t begin = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        fields.push_back({begin, i});
    }
    return fields;
}

// The whole text must be digits: "12k" stops early and fails the end check, while empty text, a
// sign and a value too big for 64 bits all fail.
bool Number(std::string_view text, std::uint64_t& value) {
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Compares case-blind, so "Dec", "DEC" and "dec" all match.
bool IsMonth(std::string_view text) {
    static constexpr std::array<std::string_view, 12> kMonths = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    if (text.size() != 3)
        return false;
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (std::string_view month : kMonths)
        if (lower == month)
            return true;
    return false;
}

// "05:11" or "2026".
bool IsTimeOrYear(std::string_view text) {
    // Four digits read as a year; otherwise digits must stand on both sides of a colon, so "05:11"
    // passes and "5:" fails.
    std::uint64_t value = 0;
    if (text.size() == 4 && Number(text, value))
        return true;
    const std::size_t colon = text.find(':');
    return colon != std::string_view::npos && Number(text.substr(0, colon), value) &&
           Number(text.substr(colon + 1), value);
}

bool ParseUnix(std::string_view line, const std::vector<SField>& fields, SFtpEntry& entry) {
    // The caller has checked that the line is not empty; only folders ('d') and plain files ('-')
    // are read, so links ('l') are refused.
    const char kind = line[0];
    if (kind != 'd' && kind != '-')
        return false;
    // perms links owner [group] size month day time-or-year name
    for (std::size_t m = 3; m + 3 < fields.size() && m <= 5; ++m) {
        // Each pass tries the month at field m, so that m = 3, 4 and 5 cover zero, one or two
        // owner and group columns; m + 3 must still leave a name field. For "drwxr-xr-x 2 ftp ftp
        // 4096 Dec 13 05:11 update", m = 5 matches with size 4096 and name "update".
        auto text = [&](std::size_t i) {
            return line.substr(fields[i].begin, fields[i].end - fields[i].begin);
        };
        std::uint64_t size = 0, day = 0;
        if (!IsMonth(text(m)) || !Number(text(m - 1), size) || !Number(text(m + 1), day) ||
            !IsTimeOrYear(text(m + 2)))
            continue;
        entry.directory = kind == 'd';
        entry.size = size;
        // The name runs to the end of the line, so inner blanks as in "new version.zip" are kept.
        entry.name = std::string(line.substr(fields[m + 3].begin));
        return true;
    }
    return false;
}

// "12-13-26  05:11AM       <DIR>          name" or with a size in place of "<DIR>".
bool ParseDos(std::string_view line, const std::vector<SField>& fields, SFtpEntry& entry) {
    // Date, time, "<DIR>" or size, and name make at least four fields.
    if (fields.size() < 4)
        return false;
    auto text = [&](std::size_t i) {
        return line.substr(fields[i].begin, fields[i].end - fields[i].begin);
    };
    const std::string_view date = text(0);
    // The date must have at least 8 characters with '-' third, and the time must have a colon;
    // other lines are not in DOS form.
    if (date.size() < 8 || date[2] != '-' || text(1).find(':') == std::string_view::npos)
        return false;
    if (text(2) == "<DIR>") {
        entry.directory = true;
        entry.size = 0;
    } else if (Number(text(2), entry.size)) {
        entry.directory = false;
    } else {
        return false;
    }
    entry.name = std::string(line.substr(fields[3].begin));
    return true;
}

}  // namespace

bool ParseListingLine(std::string_view line, SFtpEntry& entry) {
    // Strips CR and LF, so listings with CRLF line ends read the same as LF ones.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    if (line.empty())
        return false;
    const std::vector<SField> fields = Fields(line);
    // Fewer than four fields fit neither form, for example "total 8".
    if (fields.size() < 4)
        return false;
    // Parsed into a local, so entry is left unchanged when the line is refused.
    SFtpEntry read;
    if (!ParseUnix(line, fields, read) && !ParseDos(line, fields, read))
        return false;
    // Blanks around the name are the listing's, not the name's.
    while (!read.name.empty() && (read.name.back() == ' ' || read.name.back() == '\t'))
        read.name.pop_back();
    // A name made only of blanks is refused.
    if (read.name.empty())
        return false;
    entry = std::move(read);
    return true;
}

std::vector<SFtpEntry> ParseListing(std::string_view text) {
    std::vector<SFtpEntry> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        // Splits on LF; a last line without one runs to the end of the text.
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        SFtpEntry entry;
        // "." and ".." are read like other folders and dropped here.
        if (ParseListingLine(text.substr(start, end - start), entry) && entry.name != "." &&
            entry.name != "..")
            entries.push_back(std::move(entry));
        start = end + 1;
    }
    return entries;
}
