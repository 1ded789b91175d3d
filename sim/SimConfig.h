// How a simulated modem is built: identity, parameter table, factory defaults and behaviour.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/ParamTable.h"
#include "sim/SimBootConfig.h"
#include "sim/SimWifiConfig.h"

struct SSimConfig {
    ParamTable params = DefaultParamTable();

    // Read-only identity; replaces the defaults of VR, HV, SH/SL when the table has them.
    std::uint32_t firmwareVersion = 0x10A5;
    std::uint32_t hardwareVersion = 0x1846;
    std::uint64_t serialNumber = 0x0013A20040B1C2D3;
    // RSSI of the last received packet (-dBm): ATDB, ATRS and the binary RSSI commands.
    std::uint8_t rssi = 0x28;

    // Factory defaults replacing the table's: AP, GT (ms), CC, CT (100 ms units), BD index.
    std::optional<std::uint64_t> apiMode;
    std::optional<std::uint64_t> guardTimeMs;
    std::optional<std::uint64_t> commandChar;
    std::optional<std::uint64_t> commandTimeout;
    std::optional<std::uint64_t> rateIndex;

    bool escapeSequence = true;  // false: no escape into command mode at all
    bool echo = false;           // echo command-mode characters back as they arrive
    bool pacing = true;          // send at the line rate; off for fast tests
    std::chrono::milliseconds replyLatency{3};

    // Answer of AT%F0: one byte per line.
    std::vector<std::uint8_t> configBlock{0x12, 0x00, 0x7F, 0x05};

    SSimBootConfig boot;
    // A Wi-Fi modem: ATAS, ATAI, ATNR and joins on ATAC.
    std::optional<SSimWifi> wifi;
};
