// Wi-Fi commands of the simulated modem: the access point scan (ATAS), the association
// indication (ATAI), network reset (ATNR) and the join that applying the settings starts.
#include "common/Text.h"
#include "sim/SimModem.h"

namespace {
const std::string kOk = "OK\r";
const std::string kError = "ERROR\r";
}  // namespace

std::string CSimModem::AssociationIndication(SimTime now) const {
    if (wifiAssociated_)
        return "0";
    if (!joinStart_)
        return "FF";
    const SSimWifi& wifi = *config_.wifi;
    switch (wifi.stall) {
        case SimJoinStall::Searching:
            return "FF";
        case SimJoinStall::Dhcp:
            return now - *joinStart_ < wifi.searchTime ? "FF" : "41";
        case SimJoinStall::Other:
            return "23";
        case SimJoinStall::None:
            break;
    }
    if (now - *joinStart_ < wifi.searchTime)
        return "FF";
    if (now - *joinStart_ < wifi.searchTime + wifi.dhcpTime)
        return "41";
    return "0";
}

bool CSimModem::ExecuteWifiAt(const std::string& name, const std::string& value,
                              std::string& reply) {
    if (!config_.wifi)
        return false;
    const SimTime now = SimClock::now();
    // A join that has run its course leaves the modem joined.
    if (joinStart_ && AssociationIndication(now) == "0") {
        wifiAssociated_ = true;
        joinStart_.reset();
    }
    if (name == "AS") {
        if (!value.empty() || wifiAssociated_ || joinStart_) {
            reply = kError;
            return true;
        }
        // The report comes when the scan is over: five lines an access point, then an
        // empty line twice.
        std::string report;
        for (const SSimAccessPoint& ap : config_.wifi->accessPoints)
            report +=
                Format("%02X\r%X\r%02X\r%X\r", ap.reportType, ap.channel, ap.security, ap.signal) +
                ap.ssid + "\r";
        report += "\r\r";
        Enqueue(report, config_.wifi->scanTime);
        reply.clear();
        return true;
    }
    if (name == "AI") {
        reply = value.empty() ? AssociationIndication(now) + "\r" : kError;
        return true;
    }
    if (name == "NR") {
        wifiAssociated_ = false;
        joinStart_.reset();
        reply = kOk;
        return true;
    }
    if (name == "AC") {
        ApplyPending();
        // New network settings: the modem leaves its access point and joins again.
        wifiAssociated_ = false;
        joinStart_ = now;
        reply = kOk;
        return true;
    }
    return false;
}
