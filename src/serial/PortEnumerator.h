// Lists the serial ports of the machine from sysfs, each with a friendly name in the form
// "Friendly name (/dev/ttyUSB0)", USB product and manufacturer strings where known.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct SSerInfo {
    std::string friendlyName;  // "USB Serial Port (/dev/ttyUSB0)"
    std::string portName;      // "/dev/ttyUSB0", or its /dev/serial/by-id link
    std::string namePart;      // "USB Serial Port": compared against the board names
};

// The /dev/serial/by-id link that points at the port, or empty. A port given by such a
// link is its own stable name.
std::string StableNameOf(const std::string& port, const std::filesystem::path& devRoot = "/dev");

// A USB adapter shows its vendor and product ids beside its name, and is named by its
// /dev/serial/by-id link where it has one, so a saved choice finds the adapter again after it
// comes back under another ttyUSB number:
// "FTDI FT232R USB UART [0403:6001] ttyUSB0 (/dev/serial/by-id/usb-FTDI_...-if00-port0)".
// sysRoot and devRoot stand in for "/sys" and "/dev" in tests.
std::vector<SSerInfo> EnumerateSerialPorts(const std::filesystem::path& sysRoot = "/sys",
                                           const std::filesystem::path& devRoot = "/dev");
