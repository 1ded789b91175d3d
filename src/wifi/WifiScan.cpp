// Access point scan and join over the AT command exchange.
#include "wifi/WifiScan.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/Text.h"
#include "modem/Radio.h"
#include "serial/PerformanceTimer.h"

namespace {

// Applied to the port while the report is read: a gap of this long between bytes ends the report.
constexpr std::uint32_t kReportByteTimeoutMs = 3000;
// A longer line is cut here and its remainder starts the next line.
constexpr std::size_t kMaxLine = 49;

}  // namespace

// A read failure ends the report; a partial line is kept only if it received at least one byte.
// For "A\r\r\r" the result is "A" and one empty line: the second consecutive bare CR ends the
// report before it is stored.
std::vector<std::string> CWifiScan::ReadReportLines(
    const std::function<bool(std::uint8_t& byte)>& readByte) {
    std::vector<std::string> lines;
    int emptyLines = 0;
    for (;;) {
        std::string line;
        bool onlyCr = false;
        bool any = false;
        for (;;) {
            std::uint8_t byte = 0;
            if (!readByte(byte)) {
                if (any)
                    lines.push_back(TrimRight(line));
                return lines;
            }
            any = true;
            if (byte == '\r') {
                onlyCr = line.empty();
                break;
            }
            line += static_cast<char>(byte);
            if (line.size() >= kMaxLine)
                break;
        }
        // Only consecutive bare CRs count; any line with text resets the count.
        emptyLines = onlyCr ? emptyLines + 1 : 0;
        if (emptyLines >= 2)
            return lines;
        lines.push_back(TrimRight(line));
    }
}

// Records are five consecutive non-empty lines, in the field order of SAccessPoint. Twelve
// non-empty lines give two records, and the last two lines are dropped.
std::vector<SAccessPoint> CWifiScan::ParseReport(const std::vector<std::string>& lines) {
    std::vector<SAccessPoint> points;
    // Empty lines between records carry nothing.
    std::vector<std::string> fields;
    for (const std::string& line : lines)
        if (!line.empty())
            fields.push_back(line);
    for (std::size_t i = 0; i + 5 <= fields.size(); i += 5)
        points.push_back({fields[i], fields[i + 1], fields[i + 2], fields[i + 3], fields[i + 4]});
    return points;
}

// Unknown codes give an empty text, which disables the key field.
std::string CWifiScan::SecurityText(const std::string& code) {
    if (code == "00")
        return "Open";
    if (code == "01")
        return "WPA";
    if (code == "02")
        return "WPA2";
    if (code == "03")
        return "WEP";
    return {};
}

bool CWifiScan::KeyEnabled(const std::string& s) {
    return s == "WPA" || s.find("WPA2") != std::string::npos || s.find("WEP") != std::string::npos;
}

// "WPA" is matched exactly before the WPA2 search, so "WPA2" gives "2", not "1".
std::string CWifiScan::SecurityMode(const std::string& s) {
    if (s == "WPA")
        return "1";
    if (s.find("WPA2") != std::string::npos)
        return "2";
    if (s.find("WEP") != std::string::npos)
        return "3";
    return "0";
}

// The signal is hexadecimal: "2D" reads as 45 and shows as "-45" for report type "01". Text that
// does not parse reads as 0.
std::vector<SScanRow> CWifiScan::Rows() const {
    std::vector<SScanRow> rows;
    for (const SAccessPoint& p : points_) {
        const long signal = std::strtol(p.signal.c_str(), nullptr, 16);
        rows.push_back({p.ssid,
                        p.reportType == "01" ? Format("-%ld", signal) : Format("%ld", signal),
                        SecurityText(p.security)});
    }
    return rows;
}

// With no records the column stays RSSI.
std::string CWifiScan::SignalColumn() const {
    return !points_.empty() && points_.front().reportType == "02" ? "Link Margin (dBm)"
                                                                  : "RSSI (dBm)";
}

// Previous results are cleared first, so a failed scan leaves no access points.
ScanOutcome CWifiScan::Scan(const std::function<bool()>& askDisconnect) {
    points_.clear();
    if (!radio_.Open() || !radio_.EnterCommandMode(true)) {
        radio_.Close();
        return ScanOutcome::NoCommandMode;
    }
    const std::string command = "ATAS\r";
    std::uint32_t written = 0;
    radio_.Write(reinterpret_cast<const std::uint8_t*>(command.data()),
                 static_cast<std::uint32_t>(command.size()), &written);
    // An error answer here leads to the disconnect question. If it is declined or no callback is
    // given, the radio is closed without reading a report.
    if (radio_.WaitForOk(30) == kReplyError) {
        radio_.ExitCommandMode();
        if (!askDisconnect || !askDisconnect()) {
            radio_.Close();
            return ScanOutcome::Declined;
        }
        // After consent: back into command mode, ATNR0, a 500 ms pause, then the scan command
        // again.
        radio_.EnterCommandMode(true);
        radio_.SendCommand("ATNR0");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        radio_.SendCommand("ATAS");
    }
    radio_.Port().SetTimeout(kReportByteTimeoutMs);
    // A byte counts only when Read returns 0 and delivers exactly one byte; anything else ends the
    // report.
    points_ = ParseReport(ReadReportLines([this](std::uint8_t& byte) {
        std::uint32_t got = 0;
        return radio_.Read(&byte, 1, &got) == 0 && got == 1;
    }));
    radio_.ExitCommandMode();
    radio_.Close();
    // Listed is returned even when the report held no complete record.
    return ScanOutcome::Listed;
}

SJoinResult CWifiScan::Join(const std::string& ssid, const std::string& securityText,
                            const std::string& key, bool keyEnabled) {
    SJoinResult result;
    radio_.Open();
    // A command-mode failure is recorded, but polling below still runs and sets an outcome.
    if (radio_.EnterCommandMode(false)) {
        radio_.SendCommand("ATID", ssid, ValueFormat::Text);
        // Key and security mode are sent only when keyEnabled; the join itself starts with ATAC.
        if (keyEnabled) {
            radio_.SendCommand("ATPK", key, ValueFormat::Text);
            radio_.SendCommand("ATEE", SecurityMode(securityText));
        }
        radio_.SendCommand("ATAC");
    } else {
        result.commandModeFailed = true;
    }
    PerformanceTimer timer;
    timer.Start();
    // ATAI is polled back to back with no pause. "0" connects at any time; "FF" ends only after
    // the searching limit, and "41" only after the DHCP limit. Any answer ends after the
    // association limit. With the defaults, "FF" at 12 s ends as SearchTimeout, while "41" at 12 s
    // keeps polling until 50 s.
    for (;;) {
        std::string answer;
        radio_.QueryCommand("ATAI\r", answer);
        const std::uint64_t elapsed = timer.Elapsed();
        JoinOutcome outcome;
        if (answer == "0")
            outcome = JoinOutcome::Connected;
        else if (elapsed > limits_.searching && answer == "FF")
            outcome = JoinOutcome::SearchTimeout;
        else if (elapsed > limits_.dhcp && answer == "41")
            outcome = JoinOutcome::DhcpTimeout;
        else if (elapsed > limits_.association)
            outcome = JoinOutcome::AssociationTimeout;
        else
            continue;
        radio_.ExitCommandMode();
        result.outcome = outcome;
        result.elapsedMs = elapsed;
        break;
    }
    radio_.Close();
    return result;
}

std::string CWifiScan::JoinMessage(const SJoinResult& result, const std::string& ssid) {
    switch (result.outcome) {
        case JoinOutcome::Connected:
            // Elapsed milliseconds are narrowed to int for the %d of the format.
            return Format(kJoinConnectedFormat, ssid.c_str(), static_cast<int>(result.elapsedMs));
        case JoinOutcome::SearchTimeout:
            return kJoinSearchTimeoutText;
        case JoinOutcome::DhcpTimeout:
            return kJoinDhcpTimeoutText;
        case JoinOutcome::AssociationTimeout:
            return kJoinAssociationTimeoutText;
    }
    return {};
}
