// results.csv lines and their JSON form.
#include "app/ResultsLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "common/Text.h"

namespace {

// Fields with no comma, quote, CR or LF pass unchanged. Any other field is wrapped in quotes with
// each inner quote doubled, so a"b,c becomes "a""b,c".
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20)
                    out += Format("\\u%04x", c);
                else
                    out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

std::string ResultsCsvLine(const SRunRecord& r) {
    std::string line;
    // Each of the nine text fields is followed by a comma. The two numbers close the line
    // unquoted, so returnCode 3 and durationMs 1500 end it with ",3,1500\n".
    for (const std::string* field :
         {&r.time, &r.port, &r.stableName, &r.modemType, &r.versionBefore, &r.versionAfter,
          &r.serialNumber, &r.profile, &r.verdict})
        line += CsvField(*field) + ",";
    line += Format("%u,%llu\n", r.returnCode, static_cast<unsigned long long>(r.durationMs));
    return line;
}

std::string ResultsJson(const SRunRecord& r) {
    return "{\"time\":" + JsonString(r.time) + ",\"port\":" + JsonString(r.port) +
           ",\"stableName\":" + JsonString(r.stableName) +
           ",\"modemType\":" + JsonString(r.modemType) +
           ",\"firmwareBefore\":" + JsonString(r.versionBefore) +
           ",\"firmwareAfter\":" + JsonString(r.versionAfter) +
           ",\"serialNumber\":" + JsonString(r.serialNumber) +
           ",\"profile\":" + JsonString(r.profile) + ",\"verdict\":" + JsonString(r.verdict) +
           Format(",\"returnCode\":%u,\"durationMs\":%llu}", r.returnCode,
                  static_cast<unsigned long long>(r.durationMs));
}

std::error_code AppendResultsLine(const std::filesystem::path& file, const std::string& line) {
    // O_APPEND places every write at the current end of the file; mode 0644 matters only when the
    // file is created here.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return {errno, std::generic_category()};
    std::error_code error;
    // The exclusive flock makes other flock users wait; closing the descriptor below releases it.
    if (::flock(fd, LOCK_EX) != 0) {
        error = {errno, std::generic_category()};
    } else {
        const ssize_t n = ::write(fd, line.data(), line.size());
        if (n < 0)
            error = {errno, std::generic_category()};
        else if (static_cast<std::size_t>(n) != line.size())
            error = std::make_error_code(std::errc::no_space_on_device);
    }
    // close runs on every path after a successful open. Its own error is returned only when
    // nothing failed earlier.
    if (::close(fd) != 0 && !error)
        error = {errno, std::generic_category()};
    return error;
}

std::string IsoTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[40];
    // %z writes the offset as +hhmm without a colon. The whole text is 24 characters, which fits
    // the 40-byte buffer.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    return text;
}
