// One redirected COM port or one Ethernet board found on the network.
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::int32_t kStatusUnknown = -1;
inline constexpr std::int32_t kStatusOffLine = 0;
inline constexpr std::int32_t kStatusOnLine = 1;

struct STovoEInfo {
    std::string ipAddress;
    std::string comPort;          // "COM%d" of a redirected port; empty for a board only found
    std::string hardwareAddress;  // six upper-case hexadecimal pairs joined by '-'
    std::uint32_t timeoutReconnect = 0;
    std::uint32_t serverReconnect = 0;
    std::uint32_t inbandListen = 0;
    std::uint32_t forceV2Protocol = 0;
    std::uint32_t connectionTimeout = 7;
    std::int32_t status = kStatusUnknown;
    bool queuedAsNew = false;
    bool queuedForDeletion = false;
    // Redirected ports only.
    std::string newIpAddress;  // pending IP change, empty when none
    bool loadedFromStore = false;

    bool IsPort() const { return !comPort.empty(); }
};
