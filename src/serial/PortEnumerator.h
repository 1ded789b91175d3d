// Lists the serial ports of the machine from sysfs, each with a friendly name in the form
// "Friendly name (/dev/ttyUSB0)", USB product and manufacturer strings where known.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct SSerInfo {
    std::string friendlyName;  // "USB Serial Port (/dev/ttyUSB0)"
    std::string portName;      // "/dev/ttyUSB0"
    std::string namePart;      // "USB Serial Port": compared against the board names
};

// The /dev/serial/by-id link that points at the port, or empty. A port given by such a
// link is its own stable name.
std::string StableNameOf(const std::string& port, const std::filesystem::path& devRoot = "/dev");

// sysRoot and devRoot stand in for "/sys" and "/dev" in tests.
std::vector<SSerInfo> EnumerateSerialPorts(const std::filesystem::path& sysRoot = "/sys",
                                           const std::filesystem::path& devRoot = "/dev");
