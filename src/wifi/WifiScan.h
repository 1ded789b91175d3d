// The access point scan of a Wi-Fi modem without its window: the scan with its report reader,
// the rows of the list, and the join with its association polling. Everything here runs on
// the caller's thread without touching the host: questions go through a callback, outcomes
// come back as values for the window to show.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CRadio;

inline constexpr const char* kScanCommandModeText =
    "Unable to enter command mode. Please check connections and settings and try again";
inline constexpr const char* kScanAssociatedText =
    "Module is associated and unable to do scan. Would you like to disconnect from Access Point "
    "to complete scan?";
inline constexpr const char* kSelectApText = "Select an Access Point";
inline constexpr const char* kJoinCommandModeText = "Could not enter command mode";
inline constexpr const char* kJoinConnectedFormat = "Module connected to %s in %d milliseconds";
inline constexpr const char* kJoinSearchTimeoutText =
    "Timeout waiting to connect to selected Access Point";
inline constexpr const char* kJoinDhcpTimeoutText = "Timeout waiting for DHCP to complete";
inline constexpr const char* kJoinAssociationTimeoutText =
    "Timeout waiting for association to complete";

struct SAccessPoint {
    std::string reportType;  // "01" RSSI, "02" link margin
    std::string channel;
    std::string security;
    std::string signal;
    std::string ssid;
};

struct SScanRow {
    std::string ssid;
    std::string signal;    // "-45" for RSSI, "26" for link margin
    std::string security;  // "Open", "WPA", "WPA2", "WEP" or empty
};

enum class ScanOutcome { Listed, NoCommandMode, Declined };
enum class JoinOutcome { Connected, SearchTimeout, DhcpTimeout, AssociationTimeout };

struct SJoinResult {
    bool commandModeFailed = false;
    JoinOutcome outcome = JoinOutcome::AssociationTimeout;
    std::uint64_t elapsedMs = 0;
};

// How long a join may wait for each answer to ATAI (ms). Tests shorten them here.
struct SJoinLimits {
    std::uint64_t searching = 10000;    // answer FF
    std::uint64_t dhcp = 50000;         // answer 41
    std::uint64_t association = 60000;  // any other answer
};

class CWifiScan {
  public:
    explicit CWifiScan(CRadio& radio) : radio_(radio) {}

    // askDisconnect: asked when the modem is joined and refuses the scan; true to leave the
    // access point and scan.
    ScanOutcome Scan(const std::function<bool()>& askDisconnect);
    const std::vector<SAccessPoint>& AccessPoints() const { return points_; }
    std::vector<SScanRow> Rows() const;
    // "RSSI (dBm)" or "Link Margin (dBm)", by the first record's report type.
    std::string SignalColumn() const;

    SJoinResult Join(const std::string& ssid, const std::string& securityText,
                     const std::string& key, bool keyEnabled);
    // The message for a join's end, and whether the window closes.
    static std::string JoinMessage(const SJoinResult& result, const std::string& ssid);

    void SetJoinLimits(const SJoinLimits& limits) { limits_ = limits; }

    static std::string SecurityText(const std::string& code);
    // The key field is enabled for these security texts.
    static bool KeyEnabled(const std::string& securityText);
    static std::string SecurityMode(const std::string& securityText);
    // Report lines read byte by byte: a line ends at CR or after 49 characters and loses its
    // trailing white space; nothing read, or two lines that were only CR, end the report.
    static std::vector<std::string> ReadReportLines(
        const std::function<bool(std::uint8_t& byte)>& readByte);
    static std::vector<SAccessPoint> ParseReport(const std::vector<std::string>& lines);

  private:
    CRadio& radio_;
    std::vector<SAccessPoint> points_;
    SJoinLimits limits_;
};
