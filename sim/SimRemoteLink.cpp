// The far end of a range test's radio link.
#include "sim/SimRemoteLink.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// random_ is seeded from config_.seed after the move, which works only because config_ is declared
// before random_.
CSimRemoteLink::CSimRemoteLink(SSimLinkConfig config)
    : config_(std::move(config)), random_(config_.seed) {}

void CSimRemoteLink::SetDistance(double metres) {
    std::lock_guard lock(mutex_);
    config_.distanceMetres = metres;
}

std::uint8_t CSimRemoteLink::Rssi() const {
    std::lock_guard lock(mutex_);
    return RssiLocked();
}

// The caller must hold mutex_. Distances below 0.1 m count as 0.1: 10 m gives 40 + 20 = 60, 1000 m
// gives 100, and 0.1 m gives 20.
std::uint8_t CSimRemoteLink::RssiLocked() const {
    const double metres = std::max(config_.distanceMetres, 0.1);
    const double dBm = 40.0 + 20.0 * std::log10(metres);
    return static_cast<std::uint8_t>(std::clamp(dBm, 0.0, 255.0));
}

std::uint32_t CSimRemoteLink::Packets() const {
    std::lock_guard lock(mutex_);
    return packets_;
}

// With packetLength 0, each call is one packet. Otherwise bytes gather in partial_ and only whole
// packets go out: with length 4, "abcdef" sends "abcd" and keeps "ef" for the next call.
std::vector<SLinkOutcome> CSimRemoteLink::CarryData(const std::string& data) {
    std::lock_guard lock(mutex_);
    std::vector<SLinkOutcome> outcomes;
    if (config_.packetLength == 0) {
        outcomes.push_back(Carry(data));
        return outcomes;
    }
    partial_ += data;
    while (partial_.size() >= config_.packetLength) {
        outcomes.push_back(Carry(partial_.substr(0, config_.packetLength)));
        partial_.erase(0, config_.packetLength);
    }
    return outcomes;
}

SLinkOutcome CSimRemoteLink::CarryFrame(const std::string& payload) {
    std::lock_guard lock(mutex_);
    return Carry(payload);
}

// This runs with mutex_ held. The distance grows before the RSSI is read, so even the first packet
// is measured after one step of the walk.
SLinkOutcome CSimRemoteLink::Carry(const std::string& packet) {
    SLinkOutcome out;
    out.packet = ++packets_;
    config_.distanceMetres += config_.metresPerPacket;
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    // Because || short-circuits, a listed packet skips its random draw, which shifts the random
    // sequence of every later packet.
    const bool lost = config_.lostPackets.count(out.packet) || chance(random_) < config_.lossRate;
    const bool corrupt =
        config_.corruptPackets.count(out.packet) || chance(random_) < config_.corruptRate;
    // A txStatus entry overrides the status, but delivery also needs the packet not to be lost: an
    // entry of 0 does not deliver a lost packet, and a nonzero entry stops a packet that was not
    // lost.
    out.txStatus = lost ? 1 : 0;
    if (auto it = config_.txStatus.find(out.packet); it != config_.txStatus.end())
        out.txStatus = it->second;
    out.delivered = !lost && out.txStatus == 0;
    out.echo = packet;
    if (corrupt && !out.echo.empty()) {
        std::uniform_int_distribution<std::size_t> where(0, out.echo.size() - 1);
        // Corruption flips the lowest bit of one randomly chosen byte.
        out.echo[where(random_)] ^= 0x01;
    }
    out.rssi = RssiLocked();
    out.foreignFirst = config_.foreignBefore.count(out.packet) != 0;
    out.delay = config_.extraDelay;
    return out;
}

// {1, 26} gives "00000001\r0000001A\r".
std::string CSimRemoteLink::NumberedPackets(const std::vector<std::uint32_t>& numbers) {
    std::string text;
    for (std::uint32_t n : numbers) {
        char line[16];
        std::snprintf(line, sizeof line, "%08X\r", n);
        text += line;
    }
    return text;
}
