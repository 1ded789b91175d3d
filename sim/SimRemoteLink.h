// The far end of the radio link in a range test: a second modem whose serial data is looped
// back, and the air between the two (lost packets, a changed byte, extra delay, and a signal
// strength that falls with distance). It decides the fate of each radio packet; the
// attached modem carries the outcome onto its serial line.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

struct SSimLinkConfig {
    // Radio packets (counted from 1) that are lost, or come back with one byte changed.
    std::set<std::uint32_t> lostPackets;
    std::set<std::uint32_t> corruptPackets;
    // Random losses and changed bytes on top of those, from a seeded generator.
    double lossRate = 0.0;
    double corruptRate = 0.0;
    std::uint32_t seed = 1;
    // Time the far end takes beyond the line time of the data.
    std::chrono::milliseconds extraDelay{0};
    // Distance between the two modems in metres; the RSSI follows from it.
    double distanceMetres = 10.0;
    // A walk: the distance grows by this much with every packet.
    double metresPerPacket = 0.0;
    // Transparent mode: bytes that make one radio packet (0: each run of data the host sends).
    std::size_t packetLength = 0;
    // API mode: the far modem's own addresses, and transmit statuses other than the link's
    // own (0 delivered, 1 no acknowledgement, 2 channel busy, 3 purged) for given packets.
    std::uint64_t address64 = 0x0013A20040A1B2C3ULL;
    std::uint16_t address16 = 0x0002;
    std::map<std::uint32_t, std::uint8_t> txStatus;
    // API mode: before the reply to these packets a third node's frame arrives.
    std::set<std::uint32_t> foreignBefore;
};

// What became of one radio packet.
struct SLinkOutcome {
    std::uint32_t packet = 0;
    bool delivered = false;
    std::string echo;           // what comes back when delivered
    std::uint8_t rssi = 0;      // -dBm of the packet received back
    std::uint8_t txStatus = 0;  // API transmit status
    bool foreignFirst = false;
    std::chrono::milliseconds delay{0};
};

class CSimRemoteLink {
  public:
    explicit CSimRemoteLink(SSimLinkConfig config = {});

    // Transparent data sent over the radio; the outcomes of the whole packets it completes.
    std::vector<SLinkOutcome> CarryData(const std::string& data);
    // One API transmit request's payload.
    SLinkOutcome CarryFrame(const std::string& payload);

    void SetDistance(double metres);
    // The RSSI (-dBm) at the present distance: 40 at 1 m, 20 dB more each tenfold distance.
    std::uint8_t Rssi() const;
    std::uint32_t Packets() const;
    const SSimLinkConfig& Config() const { return config_; }

    // Numbered packets of a transmitting modem ("%08X\r" each), as the Rx mode hears them.
    static std::string NumberedPackets(const std::vector<std::uint32_t>& numbers);

  private:
    SLinkOutcome Carry(const std::string& packet);
    std::uint8_t RssiLocked() const;

    mutable std::mutex mutex_;
    SSimLinkConfig config_;
    std::mt19937 random_;
    std::uint32_t packets_ = 0;
    std::string partial_;
};
