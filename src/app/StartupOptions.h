// What the command line asks of this run, before any window exists.
#pragma once

#include <cstdint>
#include <string>

#include "serial/PortSettings.h"

// This is the largest uint16_t value; both guard times default to it when the command line gives
// none.
inline constexpr std::uint16_t kKeepGuardTime = 0xFFFF;
// This is the largest uint8_t value and the default command character.
inline constexpr std::uint8_t kKeepCommandChar = 0xFF;

struct StartupOptions {
    std::string profileFile;
    std::string modemTypeName;
    std::string portName;
    std::string firstDescriptorFolder;
    std::string secondDescriptorFolder;
    std::string updateServerFolder;
    std::string updateLocalFolder;
    // Serial settings start with baud 0 and keep the other SPortSettings defaults.
    SPortSettings serialSettings = KeepSerialSettings();
    std::uint16_t guardTimeAfter = kKeepGuardTime;
    std::uint16_t guardTimeBefore = kKeepGuardTime;
    std::uint8_t commandChar = kKeepCommandChar;
    bool listPortsOnly = false;
    bool recursiveDescriptorSearch = false;
    bool interactiveProfile = false;
    bool showProfileProgress = false;
    // By default a run is unattended and skips the firmware update, unless the command line sets
    // otherwise.
    bool unattended = true;
    bool skipFirmwareUpdate = true;
    bool forceFirmwareUpdate = false;
    bool terminalEchoOff = false;

    // Baud 0 keeps the rate chosen in the PC settings.
    static SPortSettings KeepSerialSettings() {
        SPortSettings s;
        s.baudRate = 0;
        return s;
    }
};
