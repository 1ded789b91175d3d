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

// sysRoot and devRoot stand in for "/sys" and "/dev" in tests.
std::vector<SSerInfo> EnumerateSerialPorts(const std::filesystem::path& sysRoot = "/sys",
                                           const std::filesystem::path& devRoot = "/dev");
