// A Wi-Fi modem's side of the simulation: the access points in range, whether it is joined,
// how long a scan and each step of a join take, and a join that never gets past one step.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct SSimAccessPoint {
    std::uint8_t reportType = 1;  // 1: signal as RSSI (-dBm), 2: as link margin (dB)
    std::uint8_t channel = 1;
    std::uint8_t security = 0;  // 0 open, 1 WPA, 2 WPA2, 3 WEP
    std::uint8_t signal = 0;
    std::string ssid;
};

// Where a join stops for good: AI stays at this answer.
enum class SimJoinStall { None, Searching, Dhcp, Other };

struct SSimWifi {
    std::vector<SSimAccessPoint> accessPoints;
    bool associated = false;  // joined at power-up: a scan is refused
    // A real scan takes seconds; the report comes after this.
    std::chrono::milliseconds scanTime{1000};
    // After ATAC: AI answers FF (searching) this long, then 41 (waiting for DHCP) this long,
    // then 0 (joined).
    std::chrono::milliseconds searchTime{300};
    std::chrono::milliseconds dhcpTime{300};
    SimJoinStall stall = SimJoinStall::None;
};
